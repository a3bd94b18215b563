#!/usr/bin/env python3
"""The documents of a Windows release, made from the source trees that the toolchain fetched.

    release.py normalise-pe FILE...
        Pads each PE file to a multiple of 8 bytes and writes its PE checksum: the form that
        osslsigncode's remove-signature gives back, so that a signed file with its signature
        removed is byte for byte the unsigned one.
    release.py documents STAGE SOURCES VERSION
        Writes licenses/, THIRD-PARTY-NOTICES.txt and LIESMICH.txt into the package folder STAGE.
    release.py bom STAGE SOURCES VERSION EPOCH OUTPUT
        Writes the CycloneDX 1.5 bill of materials of the package folder STAGE.
    release.py sources SOURCES SEED_RECIPE REPOSITORY VERSION EPOCH OUTPUT
        Writes the sources archive: Debian's source packages as fetched, the Qt seed's recipe and
        the project's own source at its commit.

SOURCES is the toolchain's sources part (debian/ holds the fetched source packages, trees/ the
unpacked patched trees). Everything written is the same for the same inputs: no clock, no user,
no file system order.
"""

import datetime
import hashlib
import io
import json
import os
import re
import struct
import subprocess
import sys
import tarfile
import uuid
from pathlib import Path

HERE = Path(__file__).resolve().parent
COMPONENTS = json.loads((HERE / "components.json").read_text(encoding="utf-8"))


class ReleaseError(Exception):
    pass


# --- PE files ----------------------------------------------------------------------------------

def pe_checksum_offset(data):
    if data[:2] != b"MZ":
        raise ReleaseError("not a PE file")
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise ReleaseError("not a PE file")
    # Signature, COFF file header (20 bytes), then CheckSum at offset 64 of the optional header.
    return pe + 4 + 20 + 64


def pe_checksum(data, offset):
    """The image checksum as Windows' CheckSumMappedFile computes it: the 16-bit one's-complement
    sum of the file with the checksum field taken as zero, plus the file's length."""
    padded = data + (b"\0" if len(data) % 2 else b"")
    words = memoryview(bytearray(padded)).cast("H")
    total = sum(words) - words[offset // 2] - words[offset // 2 + 1]
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def normalise_pe(path):
    data = bytearray(Path(path).read_bytes())
    data += b"\0" * (-len(data) % 8)
    offset = pe_checksum_offset(data)
    struct.pack_into("<I", data, offset, pe_checksum(bytes(data), offset))
    Path(path).write_bytes(data)


# --- Source trees ------------------------------------------------------------------------------

def read_dsc(path):
    """Source, Version, Maintainer and the files that a .dsc names."""
    fields, files, in_files = {}, [], False
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        if line.startswith("-----BEGIN PGP SIGNATURE"):
            break
        if in_files and line.startswith(" "):
            parts = line.split()
            if len(parts) == 3:
                files.append({"sha256": parts[0], "size": int(parts[1]), "name": parts[2]})
            continue
        in_files = line == "Checksums-Sha256:"
        match = re.match(r"^([A-Za-z-]+): (.*)$", line)
        if match:
            fields[match.group(1)] = match.group(2).strip()
    return {"source": fields["Source"], "version": fields["Version"],
            "maintainer": fields.get("Maintainer", ""), "files": files, "dsc": path.name}


class Sources:
    def __init__(self, folder):
        self.folder = Path(folder)
        self.packages = {}
        present = {p.name for p in (self.folder / "debian").iterdir()}
        for dsc in sorted((self.folder / "debian").glob("*.dsc")):
            package = read_dsc(dsc)
            package["missing"] = [f["name"] for f in package["files"] if f["name"] not in present]
            self.packages[package["source"]] = package

    def package(self, name):
        if name not in self.packages:
            raise ReleaseError(f"the toolchain fetched no source package {name}")
        return self.packages[name]

    def tree(self, name):
        tree = self.folder / "trees" / name
        if not tree.is_dir():
            raise ReleaseError(f"the toolchain unpacked no tree of {name}")
        return tree


def upstream_version(debian_version):
    version = debian_version.split(":", 1)[-1].rsplit("-", 1)[0]
    return re.sub(r"[+~](dfsg|ds|repack)[0-9.]*$", "", version)


def dep5_stanzas(text):
    """The paragraphs of a machine-readable copyright file, as dictionaries of their fields."""
    stanzas = []
    for paragraph in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in paragraph.splitlines():
            if line[:1] in (" ", "\t") and key:
                fields[key] += "\n" + line.strip()
            elif ":" in line:
                key, value = line.split(":", 1)
                fields[key] = value.strip()
        stanzas.append(fields)
    return stanzas


def copyright_lines(component, sources):
    origin = component["copyright_from"]
    if "installed_paragraph" in origin:
        text = Path(origin["installed_paragraph"]).read_text(encoding="utf-8", errors="replace")
        for paragraph in re.split(r"\n\s*\n", text):
            if paragraph.strip().startswith(origin["starts_with"]):
                return [" ".join(paragraph.split())]
        raise ReleaseError(f"{component['id']}: no copyright paragraph in {origin}")
    if "installed_stanza" in origin:
        text = Path(origin["installed_stanza"]).read_text(encoding="utf-8", errors="replace")
    else:
        text = (sources.tree(component["debian_source"]) / "debian/copyright").read_text(
            encoding="utf-8", errors="replace")
    for stanza in dep5_stanzas(text):
        files = stanza.get("Files", "").split()
        if origin["stanza"] in files and "Copyright" in stanza:
            return [line for line in stanza["Copyright"].splitlines() if line]
    raise ReleaseError(f"{component['id']}: no 'Files: {origin['stanza']}' stanza")


def spdx_expression(licence_id, licence_name):
    """A qt_attribution licence as an SPDX expression: operators in upper case, and a licence
    that has no SPDX identifier (a name with spaces, or none at all) as a LicenseRef."""
    if not licence_id:
        return "LicenseRef-" + re.sub(r"[^A-Za-z0-9.]+", "-", licence_name).strip("-")
    text = re.sub(r"\b(and|or|with)\b", lambda m: m.group(1).upper(), licence_id)
    operands = re.split(r"\s+(?:AND|OR|WITH)\s+", text)
    for operand in operands:
        if " " in operand.strip("()"):
            text = text.replace(operand, "LicenseRef-" + re.sub(r"[^A-Za-z0-9.]+", "-", operand))
    return text


def qt_bundled_parts(sources):
    """Qt's bundled parts in the shipped Qt libraries, from qt6-base's attribution records."""
    tree = sources.tree("qt6-base")
    records = {}
    for path in sorted(tree.glob("src/**/qt_attribution.json")):
        data = json.loads(path.read_text(encoding="utf-8"), strict=False)
        for record in data if isinstance(data, list) else [data]:
            records[record["Id"]] = (record, path.parent)
    package = sources.package("qt6-base")
    parts = {}
    for shipped, ids in COMPONENTS["qt_bundled"].items():
        if shipped == "comment":
            continue
        for part_id in ids:
            if part_id not in records:
                raise ReleaseError(f"qt6-base has no attribution record {part_id}")
            record, folder = records[part_id]
            part = parts.setdefault(part_id, {
                "id": "qt-" + part_id,
                "name": record["Name"],
                "version": record.get("Version", ""),
                "licence": spdx_expression(record.get("LicenseId"), record.get("License", "")),
                "licence_as_written": record.get("License", record.get("LicenseId", "")),
                "copyright": [line.strip() for line in record.get("Copyright", "").splitlines()
                              if line.strip()],
                "licence_paths": [folder / name for name in record.get("LicenseFiles", [])
                                  or ([record["LicenseFile"]] if record.get("LicenseFile") else [])],
                "debian_source": "qt6-base",
                "source_subpath": str(folder.relative_to(tree)),
                "debian_version": package["version"],
                "supplier": package["maintainer"],
                "files": [],
                "bundled_in": "Qt",
            })
            part["files"].append(shipped)
    return list(parts.values())


def components(sources, shipped):
    """Every component of the package, with everything the notices and the bill of materials
    say of it."""
    result = []
    for component in COMPONENTS["components"]:
        package = sources.package(component["debian_source"])
        paths = []
        for name in component["licence_files"]:
            paths.append(Path(name) if name.startswith("/")
                         else sources.tree(component["debian_source"]) / name)
        if component.get("in_every_binary"):
            files = [f for f in shipped if f.lower().endswith((".exe", ".dll"))]
        else:
            files = [f for f in shipped if f in component["files"]]
        if not files:
            raise ReleaseError(f"{component['id']}: none of its files is shipped")
        entry = {
            "id": component["id"],
            "name": component["name"],
            "version": upstream_version(package["version"]),
            "licence": component["licence"],
            "used_under": component.get("used_under"),
            "copyright": copyright_lines(component, sources),
            "licence_paths": paths,
            "debian_source": component["debian_source"],
            "debian_version": package["version"],
            "supplier": package["maintainer"],
            "files": files,
            "note": component.get("note"),
            "in_every_binary": component.get("in_every_binary", False),
        }
        if "packaging_source" in component:
            packaging = sources.package(component["packaging_source"])
            entry["packaging"] = (component["packaging_source"], packaging["version"])
        result.append(entry)
    return result + qt_bundled_parts(sources)


# --- The package folder ------------------------------------------------------------------------

def shipped_files(stage):
    stage = Path(stage)
    return sorted(str(p.relative_to(stage)) for p in stage.rglob("*") if p.is_file())


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def licence_text(path):
    data = path.read_bytes()
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def write_documents(stage, sources_folder, version):
    stage = Path(stage)
    sources = Sources(sources_folder)
    shipped = [f for f in shipped_files(stage)
               if not f.startswith("licenses/") and f not in ("THIRD-PARTY-NOTICES.txt",
                                                              "LIESMICH.txt")]
    parts = components(sources, shipped)
    program = COMPONENTS["program"]
    covered = {f for part in parts if not part.get("in_every_binary") for f in part["files"]}
    covered |= set(program["files"])
    orphans = [f for f in shipped if f not in covered]
    if orphans:
        raise ReleaseError("shipped files that no component names: " + ", ".join(orphans))

    licences = stage / "licenses"
    licences.mkdir(exist_ok=True)
    for part in parts:
        part["licence_names"] = []
        folder = licences / part["id"]
        for path in part["licence_paths"]:
            folder.mkdir(exist_ok=True)
            if not path.is_file():
                raise ReleaseError(f"{part['id']}: licence file {path} is missing")
            name = path.name if path.name != "copyright" else "debian-copyright"
            if not name.lower().endswith(".txt"):
                name += ".txt"
            (folder / name).write_bytes(crlf(licence_text(path)))
            part["licence_names"].append(f"licenses/{part['id']}/{name}")

    (stage / "THIRD-PARTY-NOTICES.txt").write_bytes(crlf(notices(parts, sources, version)))
    (stage / "LIESMICH.txt").write_bytes(b"\xef\xbb\xbf" + crlf(own_notice(version)))


def notices(parts, sources, version):
    program = COMPONENTS["program"]
    lines = [
        f"{program['name']} {version} for Windows: third-party notices",
        "=" * 60,
        "",
        f"{program['name']} is made by {program['maker']}. {program['copyright']}",
        "This package also contains the components listed below. Each entry names the",
        "component, its version, the Debian source package it was built from, its licence as",
        "an SPDX expression, its copyright lines, the files of this package that contain it and",
        "where its licence texts are (the folder \"licenses\" of this package).",
        "",
        f"The corresponding source of every component, exactly as Debian publishes it, is in",
        f"tessaroll-{version}-sources.tar, published beside this package; the bill of materials",
        f"is tessaroll-{version}-win64.cdx.json.",
        "",
    ]
    for number, part in enumerate(parts, 1):
        lines.append(f"{number}. {part['name']} {part['version']}".rstrip())
        if part.get("bundled_in"):
            lines.append(f"   Part of: Qt's own copy in qt6-base, {part['source_subpath']}")
        lines.append(f"   Debian source package: {part['debian_source']} {part['debian_version']}")
        if part.get("packaging"):
            lines.append(f"   Built by Debian source package: {part['packaging'][0]} "
                         f"{part['packaging'][1]}")
        lines.append(f"   Licence (SPDX): {part['licence']}")
        if part.get("used_under"):
            lines.append(f"   Used under: {part['used_under']}")
        if part.get("licence_as_written") and part["licence_as_written"] != part["licence"]:
            lines.append(f"   Licence as Qt names it: {part['licence_as_written']}")
        for number_of_line, line in enumerate(part["copyright"] or ["(none given)"]):
            lines.append(("   Copyright: " if number_of_line == 0 else "              ") + line)
        lines.append("   Files: " + ", ".join(part["files"]))
        lines.append("   Licence texts: " + (", ".join(part["licence_names"])
                                            or "none; the statement above is all there is"))
        if part.get("note"):
            lines.append("   " + part["note"])
        lines.append("")
    incomplete = [p for p in sources.packages.values() if p["missing"]]
    if incomplete:
        lines.append("Source packages that the archive used for this build did not serve whole")
        lines.append("(their .dsc, which names each file with its SHA-256, is in the sources archive):")
        for package in incomplete:
            lines.append(f"   {package['source']} {package['version']}: "
                         + ", ".join(package["missing"]))
        lines.append("")
    return "\n".join(lines)


def own_notice(version):
    program = COMPONENTS["program"]
    return "\n".join([
        f"{program['name']} {version}",
        f"{program['copyright']}",
        "",
        f"{program['name']} findet die Installationskennungen (installation-id.txt) der Produkte",
        f"von {program['maker']} auf diesem Rechner, listet sie mit Produkt, Format und Ort auf,",
        "legt fehlende Kennungsdateien für installierte Produkte an und speichert die Liste als",
        "CSV- oder JSON-Datei, die Sie selbst weitergeben.",
        "",
        f"{program['name']} sendet niemals eine Installationskennung irgendwohin. Das Einzige, was",
        "es abruft, ist einmal am Tag eine kleine Versionsangabe vom Webserver des Herstellers.",
        "",
        "Dieses Paket enthält Komponenten anderer Hersteller unter deren Lizenzen:",
        "  - THIRD-PARTY-NOTICES.txt nennt jede Komponente mit Version, Lizenz, Urheberrecht",
        "    und den Dateien, die sie enthalten;",
        "  - der Ordner \"licenses\" enthält die vollständigen Lizenztexte.",
        "",
        "Neben diesem Paket werden veröffentlicht:",
        f"  - tessaroll-{version}-win64.cdx.json: die Stückliste (CycloneDX 1.5) mit der",
        "    SHA-256-Prüfsumme jeder Datei dieses Pakets;",
        f"  - tessaroll-{version}-sources.tar: die Quellen jeder Komponente, wie Debian sie",
        f"    veröffentlicht, und der Quelltext von {program['name']} zu diesem Stand.",
        "",
    ])


# --- Bill of materials -------------------------------------------------------------------------

def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def purl(part):
    version = part["debian_version"].replace("+", "%2B").replace(":", "%3A")
    text = f"pkg:deb/debian/{part['debian_source']}@{version}?arch=source&distro=debian-12"
    if part.get("source_subpath"):
        text += "#" + part["source_subpath"]
    return text


def licence_choice(expression):
    if re.fullmatch(r"[A-Za-z0-9.+-]+", expression) and not expression.startswith("LicenseRef-"):
        return [{"license": {"id": expression}}]
    return [{"expression": expression}]


def supplier(maintainer):
    match = re.match(r"^(.*?)\s*<([^>]+)>$", maintainer)
    if not match:
        return {"name": maintainer}
    return {"name": match.group(1), "contact": [{"email": match.group(2)}]}


def write_bom(stage, sources_folder, version, epoch, output):
    stage = Path(stage)
    sources = Sources(sources_folder)
    shipped = shipped_files(stage)
    parts = components(sources, shipped)
    program = COMPONENTS["program"]
    package = stage.name
    files = [{"type": "file", "bom-ref": f"file:{name}", "name": f"{package}/{name}",
              "hashes": [{"alg": "SHA-256", "content": sha256_of(stage / name)}]}
             for name in shipped]
    libraries = []
    for part in parts:
        library = {
            "type": "library",
            "bom-ref": part["id"],
            "supplier": supplier(part["supplier"]),
            "name": part["name"],
            "version": part["version"] or "unversioned",
            "licenses": licence_choice(part["licence"]),
            "copyright": "\n".join(part["copyright"]),
            "purl": purl(part),
            "evidence": {"occurrences": [{"location": f"{package}/{name}"}
                                         for name in part["files"]]},
        }
        libraries.append(library)
    dependencies = [{"ref": "tessaroll", "dependsOn": [p["id"] for p in parts]}]
    for name in shipped:
        contained = [p["id"] for p in parts if name in p["files"]]
        if name in program["files"]:
            contained.insert(0, "tessaroll")
        dependencies.append({"ref": f"file:{name}", "dependsOn": contained})
    time = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    body = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": {
                "type": "application",
                "bom-ref": "tessaroll",
                "supplier": {"name": program["maker"]},
                "name": program["name"],
                "version": version,
                "copyright": program["copyright"],
                "evidence": {"occurrences": [{"location": f"{package}/{name}"}
                                             for name in program["files"]]},
            },
        },
        "components": libraries + files,
        "dependencies": dependencies,
    }
    # The serial number is a name-based UUID of everything else: the same package, the same BOM.
    canonical = json.dumps(body, sort_keys=True).encode("utf-8")
    serial = uuid.uuid5(uuid.NAMESPACE_URL, "urn:sha256:" + hashlib.sha256(canonical).hexdigest())
    body = {"bomFormat": body.pop("bomFormat"), "specVersion": body.pop("specVersion"),
            "serialNumber": f"urn:uuid:{serial}", **body}
    Path(output).write_text(json.dumps(body, indent=2, ensure_ascii=False) + "\n",
                            encoding="utf-8")


# --- Sources archive ---------------------------------------------------------------------------

def add_file(archive, name, content, epoch):
    """Adds bytes, or a file's content streamed from its path, with fixed owner, mode and time."""
    info = tarfile.TarInfo(name)
    info.size = len(content) if isinstance(content, bytes) else content.stat().st_size
    info.mtime = int(epoch)
    info.mode = 0o644
    info.uid = info.gid = 0
    info.uname = info.gname = ""
    if isinstance(content, bytes):
        archive.addfile(info, io.BytesIO(content))
    else:
        with open(content, "rb") as file:
            archive.addfile(info, file)


def write_sources(sources_folder, seed_recipe, repository, version, epoch, output):
    sources = Sources(sources_folder)
    top = f"tessaroll-{version}-sources"
    entries = {}
    for path in sorted((Path(sources_folder) / "debian").iterdir()):
        entries[f"{top}/debian/{path.name}"] = path
    if seed_recipe and Path(seed_recipe).is_dir():
        for path in sorted(Path(seed_recipe).iterdir()):
            entries[f"{top}/qt-seed-recipe/{path.name}"] = path
    commit = subprocess.run(["git", "-C", repository, "rev-parse", "HEAD"], check=True,
                            capture_output=True, text=True).stdout.strip()
    entries[f"{top}/tessaroll-{version}.tar"] = subprocess.run(
        ["git", "-C", repository, "archive", "--format=tar", f"--prefix=tessaroll-{version}/",
         commit], check=True, capture_output=True).stdout
    readme = [
        f"Sources of tessaroll-{version}-win64.zip",
        "",
        f"tessaroll-{version}.tar: the program's own source at commit {commit}",
        "(git archive; 'git get-tar-commit-id' reads the commit back from it).",
        "debian/: the Debian 12 source packages that the shipped libraries were built from,",
        "exactly as 'apt-get source' fetched them; 'dpkg-source -x NAME.dsc' unpacks one and",
        "applies Debian's patches. scripts/windows-toolchain.sh in the program's source builds",
        "them; qt-seed-recipe/ is how the ready Qt build that it can start from was made.",
        "",
    ]
    for package in sources.packages.values():
        state = "complete" if not package["missing"] else (
            "not served whole by the archive used for this build, missing: "
            + ", ".join(package["missing"]))
        readme.append(f"  {package['source']} {package['version']}: {state}")
    entries[f"{top}/README.txt"] = crlf("\n".join(readme) + "\n")
    with tarfile.open(output + ".part", "w", format=tarfile.GNU_FORMAT) as archive:
        for name in sorted(entries):
            add_file(archive, name, entries[name], epoch)
    os.replace(output + ".part", output)


def main(argv):
    command, arguments = argv[1], argv[2:]
    if command == "normalise-pe":
        for path in arguments:
            normalise_pe(path)
    elif command == "documents":
        write_documents(*arguments)
    elif command == "bom":
        write_bom(*arguments)
    elif command == "sources":
        write_sources(*arguments)
    else:
        raise ReleaseError(f"unknown command {command}")


if __name__ == "__main__":
    try:
        main(sys.argv)
    except ReleaseError as error:
        sys.exit(f"release.py: {error}")
