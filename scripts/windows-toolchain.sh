#!/usr/bin/env bash
# Makes the Windows toolchain of the cross build: Qt 6 qtbase, ICU's common library with ICU's
# stub data library, and libcurl (HTTP only, Schannel) for x86_64-w64-mingw32, each built from
# Debian 12's own source package with Debian's patches applied. Prints the toolchain folder on its
# last line.
#
#   scripts/windows-toolchain.sh            make what is missing, print the toolchain folder
#
# TESSAROLL_TOOLCHAIN_CACHE names the cache (default: ~/.cache/tessaroll-toolchain).
# TESSAROLL_TOOLCHAIN_SEED names a folder with a ready build of the same Qt sources and options
# (default: ../shared/toolchains beside the repository); it is used only when its SHA-256 is the
# one written below.
#
# Each part is cached in a folder whose name is a hash of everything that makes it: the Debian
# source version, the build steps and options of this script (as bash prints the functions,
# without comments) and the versions of the compilers and host tools. A changed option or a new
# compiler therefore builds afresh instead of taking an old build. A run holds a lock on the cache
# for its whole build (a second run waits), builds in a work folder of its own and renames a part
# into place only when it is complete, so an interrupted run leaves nothing that counts as done.
#
# A first build from source costs about an hour for Qt, a few minutes for ICU and libcurl on 2
# cores; seeded from the ready Qt, only ICU and libcurl are built.
#
# Sourced (as its test does), it defines its settings and functions and builds nothing.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

TARGET=x86_64-w64-mingw32
QT_VERSION=6.4.2
QT_DEBIAN_VERSION=6.4.2+dfsg-10
ICU_DEBIAN_VERSION=72.1-3+deb12u1
CURL_DEBIAN_VERSION=7.88.1-10+deb12u15
# The ready Qt of the seed folder: the same Debian source, patches and configure line as make_qt.
QT_SEED_ARCHIVE=qt6-base-6.4.2-mingw-w64-x86_64.tar.xz
QT_SEED_SHA256=f53218094125557f0ad58cd9ba070710267f5d148f72c40ddc89a25860e860cd
# No time stamp in any PE header that the linker writes, so the same sources give the same bytes.
NO_TIMESTAMP=-Wl,--no-insert-timestamp

cache="${TESSAROLL_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaroll-toolchain}"
seed="${TESSAROLL_TOOLCHAIN_SEED:-$repo/../shared/toolchains}"

say() { printf '[toolchain %s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

# Debian's source packages come through deb-src entries made from the archives that this
# machine's own apt sources name; the system's apt configuration is left as it is.
prepare_source_lists() {
  local lists="$work/apt" file
  [ -d "$lists" ] && return 0
  mkdir -p "$lists/lists/partial"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && sed 's/^Types:.*$/Types: deb-src/' "$file"
    echo
  done >"$lists/src.sources"
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && sed -n 's/^deb\([[:space:]]\)/deb-src\1/p' "$file"
  done >"$lists/src.list"
  apt-get "${apt_options[@]}" update -qq >&2
}

offers_source() {
  local package=$1 version=$2
  prepare_source_lists
  if ! apt-cache "${apt_options[@]}" showsrc "$package" | grep -Fx "Version: $version" >/dev/null
  then
    say "Debian's archives no longer offer the source of $package $version;" \
        "this script names the version it builds: update it to the one they offer."
    return 1
  fi
}

# Debian's source package, with its patches applied (dpkg-source -x), in the work folder.
fetch_source() {
  local package=$1 version=$2
  offers_source "$package" "$version"
  (cd "$work" && apt-get "${apt_options[@]}" source -qq "$package=$version" >&2)
  source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
  if [ -f "$source_dir/debian/patches/series" ]; then
    say "$package: Debian's patches applied:" \
      "$(grep -v '^#' "$source_dir/debian/patches/series" | tr '\n' ' ')"
  fi
}

# A CMake toolchain file for the cross builds below. Qt refuses any file whose path matches
# "/qt.toolchain.cmake$" (its dots match any character), so the name avoids that pattern.
write_toolchain_file() {
  cat >"$1" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $TARGET-gcc-posix)
set(CMAKE_CXX_COMPILER $TARGET-g++-posix)
set(CMAKE_RC_COMPILER $TARGET-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$TARGET $2)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

make_qt() {
  local out=$1
  if [ -f "$seed/$QT_SEED_ARCHIVE" ] \
     && echo "$QT_SEED_SHA256  $seed/$QT_SEED_ARCHIVE" | sha256sum --quiet -c - >&2; then
    say "Qt $QT_VERSION: unpacking the ready build from $seed (its SHA-256 checks)"
    tar -xJf "$seed/$QT_SEED_ARCHIVE" -C "$out" --strip-components=1
    # How the seed was made goes with the release's sources.
    mkdir -p "$out/seed-recipe"
    cp "$seed/README.md" "$seed/build-qt-seed.sh" "$seed/mingw-w64-x86_64.cmake" \
       "$seed/SHA256SUMS" "$out/seed-recipe/"
    return
  fi
  say "Qt $QT_VERSION: no checked ready build in $seed; building Debian's $QT_DEBIAN_VERSION" \
      "(about an hour on 2 cores)"
  fetch_source qt6-base "$QT_DEBIAN_VERSION"
  write_toolchain_file "$work/mingw-cross.cmake" "$out"
  # tabletevent: the dfsg tarball lacks src/3rdparty/wintab. dynamicgl: needed with OpenGL off.
  cmake -G Ninja -S "$source_dir" -B "$work/qtbase-build" \
    -DCMAKE_TOOLCHAIN_FILE="$work/mingw-cross.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON \
    -DFEATURE_schannel=ON -DFEATURE_openssl=OFF -DFEATURE_system_zlib=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF \
    -DCMAKE_SHARED_LINKER_FLAGS=$NO_TIMESTAMP -DCMAKE_MODULE_LINKER_FLAGS=$NO_TIMESTAMP \
    -DCMAKE_EXE_LINKER_FLAGS=$NO_TIMESTAMP >&2
  # Ninja's own progress line ([n/1250]) shows how far the build is.
  cmake --build "$work/qtbase-build" --parallel "$(nproc)" >&2
  cmake --install "$work/qtbase-build" >&2
}

# ICU's common library (case folding, character properties and UTF conversion, whose tables are
# compiled into it) and ICU's stub data library in place of the 31 MB data library: the program
# opens no ICU data file. The cross build needs only the configuration of a native build (the
# data tools it would run are never built here).
make_icu() {
  local out=$1
  fetch_source icu "$ICU_DEBIAN_VERSION"
  local flags="-O2 -ffile-prefix-map=$source_dir=/usr/src/icu"
  mkdir -p "$work/icu-native" "$work/icu-cross/lib" "$work/icu-cross/bin"
  (cd "$work/icu-native" && "$source_dir/source/configure" --disable-tests --disable-samples \
     --disable-extras >&2 && make config/icucross.mk config/icucross.inc >&2)
  (cd "$work/icu-cross" && "$source_dir/source/configure" --host=$TARGET \
     CC=$TARGET-gcc-posix CXX=$TARGET-g++-posix CFLAGS="$flags" CXXFLAGS="$flags" \
     LDFLAGS="$NO_TIMESTAMP" --with-cross-build="$work/icu-native" --prefix="$out" \
     --disable-tests --disable-samples --disable-extras --disable-tools --disable-icuio \
     --disable-layoutex >&2)
  local part
  for part in stubdata common; do
    make -C "$work/icu-cross/$part" -j"$(nproc)" >&2
    make -C "$work/icu-cross/$part" install >&2
  done
}

# libcurl for the update check: HTTP and HTTPS only, TLS through Schannel (Windows' own TLS and
# certificate store), proxies through the system's settings; nothing else is enabled.
make_curl() {
  local out=$1
  fetch_source curl "$CURL_DEBIAN_VERSION"
  write_toolchain_file "$work/mingw-cross.cmake" "$out"
  cmake -G Ninja -S "$source_dir" -B "$work/curl-build" \
    -DCMAKE_TOOLCHAIN_FILE="$work/mingw-cross.cmake" -DCMAKE_INSTALL_PREFIX="$out" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$source_dir=/usr/src/curl" \
    -DCMAKE_SHARED_LINKER_FLAGS=$NO_TIMESTAMP \
    -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DCURL_USE_LIBPSL=OFF -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF -DUSE_QUICHE=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DUSE_MSH3=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_COOKIES=ON \
    -DCURL_DISABLE_MIME=ON -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_ALTSVC=ON \
    -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_HTTP_AUTH=ON \
    -DCURL_DISABLE_CRYPTO_AUTH=ON -DCURL_DISABLE_NTLM=ON -DCURL_DISABLE_PROGRESS_METER=ON \
    -DCURL_DISABLE_GETOPTIONS=ON -DCURL_DISABLE_LIBCURL_OPTION=ON -DENABLE_MANUAL=OFF >&2
  cmake --build "$work/curl-build" --parallel "$(nproc)" >&2
  cmake --install "$work/curl-build" >&2
}

# nlohmann/json is headers only: Debian's copy serves the cross build, staged apart from the
# build machine's /usr/include so that no native header reaches the cross compiler.
make_json() {
  local out=$1
  mkdir -p "$out/include" "$out/share/cmake"
  cp -r /usr/include/nlohmann "$out/include/"
  cp -r /usr/share/cmake/nlohmann_json "$out/share/cmake/"
}

# The source packages of everything that the Windows package ships, for the release's sources
# archive and its licence notices: the three libraries above, nlohmann/json (compiled into the
# program), the MinGW-w64 runtime (its C runtime in every program and library, and winpthreads),
# GCC's runtime (libstdc++ and libgcc, which gcc-mingw-w64 builds from gcc-12's source) and the
# toolkit's German texts. The versions are those that this machine's packages were built from.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
SOURCE_TREES=("qt6-base=$QT_DEBIAN_VERSION" "icu=$ICU_DEBIAN_VERSION" "curl=$CURL_DEBIAN_VERSION"
              "nlohmann-json3=$(source_version nlohmann-json3-dev)"
              "mingw-w64=$(source_version mingw-w64-x86-64-dev)")
SOURCE_FILES_ONLY=("gcc-mingw-w64=$(source_version gcc-mingw-w64-x86-64-posix-runtime)"
                   "gcc-12=$(dpkg-query -W -f='${Built-Using}' gcc-mingw-w64-x86-64-posix-runtime |
                             sed -n 's/.*gcc-12 (= \([^)]*\)).*/\1/p')"
                   "qt6-translations=$(source_version qt6-translations-l10n)")

# Each source package exactly as apt-get fetched it (.dsc, .orig and .debian tarballs) in
# debian/; the trees that the notices read (licence files, Qt's attribution records, Debian's
# copyright files) unpacked with their patches in trees/. GCC's tarball, which holds another
# tarball, and the translations are only fetched. A file that the archive does not serve leaves
# the package incomplete, not the run failed: the release compares each .dsc with what is there
# and names what is missing.
make_sources() {
  local out=$1 entry package version fetched
  mkdir -p "$out/debian" "$out/trees"
  for entry in "${SOURCE_TREES[@]}" "${SOURCE_FILES_ONLY[@]}"; do
    package=${entry%%=*} version=${entry#*=}
    fetched="$work/sources-$package"
    mkdir -p "$fetched"
    offers_source "$package" "$version"
    if [[ " ${SOURCE_TREES[*]} " == *" $entry "* ]]; then
      (cd "$fetched" && apt-get "${apt_options[@]}" source -qq "$package=$version" >&2)
      mv "$(find "$fetched" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$out/trees/$package"
    elif ! (cd "$fetched" &&
            apt-get "${apt_options[@]}" source --download-only -qq "$package=$version" >&2); then
      say "$package $version: the archive did not serve every file of the source package"
    fi
    find "$fetched" -maxdepth 1 -type f -name "${package}_*" ! -name '*.FAILED' \
      -exec mv -t "$out/debian" {} +
  done
}

# What a part's build depends on besides its source: the compilers and host tools, by their
# Debian package versions and their own version lines.
tools_fingerprint() {
  dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix \
    gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 g++ cmake \
    qt6-base-dev-tools nlohmann-json3-dev 2>/dev/null
  $TARGET-g++-posix --version | head -n 1
}

key_of() {
  { echo "$TARGET"; declare -p "$@"; declare -f prepare_source_lists offers_source fetch_source write_toolchain_file \
    "$part_function";
    tools_fingerprint; } | sha256sum | cut -c1-16
}

# Makes the part NAME with the function FUNCTION unless a complete build of it is cached.
make_part() {
  local name=$1 part_function=$2
  shift 2
  local folder="$cache/$name-$(key_of "$@")"
  if [ -d "$folder" ]; then
    say "$name: cached in $folder"
  else
    say "$name: building into $folder"
    rm -rf "$folder.part" && mkdir -p "$folder.part"
    "$part_function" "$folder.part"
    mv "$folder.part" "$folder"
  fi
  ln -sfn "$folder" "$toolchain/$name"
}

main() {
  cd "$repo"
  started=$(date +%s)
  mkdir -p "$cache"
  exec 9>"$cache/.lock"
  if ! flock -n 9; then
    say "another run is building in $cache; waiting for it"
    flock 9
  fi
  # Only a run that holds the lock builds, so whatever is left half-made is from an interrupted run.
  rm -rf "$cache"/*.part "$cache"/work.*
  work=$(mktemp -d "$cache/work.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt"
               -o "Dir::State::Lists=$work/apt/lists")
  source_dir=""

  # The toolchain folder names the five parts by links; its own name is the hash of theirs.
  toolchain="$work/toolchain"
  mkdir -p "$toolchain"
  make_part qt6-mingw make_qt QT_DEBIAN_VERSION NO_TIMESTAMP QT_SEED_SHA256
  make_part icu-mingw make_icu ICU_DEBIAN_VERSION NO_TIMESTAMP
  make_part curl-mingw make_curl CURL_DEBIAN_VERSION NO_TIMESTAMP
  make_part json make_json TARGET
  make_part sources make_sources SOURCE_TREES SOURCE_FILES_ONLY
  final="$cache/toolchain-$(for link in "$toolchain"/*; do readlink "$link"; done | sha256sum | cut -c1-16)"
  if [ ! -d "$final" ]; then
    mv "$toolchain" "$final.part" && mv "$final.part" "$final"
  fi
  say "ready after $(( $(date +%s) - started )) s"
  echo "$final"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main
fi
