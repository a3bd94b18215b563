#!/usr/bin/env bash
# Makes the Windows toolchain of the cross build: Qt 6 qtbase and ICU for x86_64-w64-mingw32,
# built from Debian 12's own source packages, in a cache folder outside the build tree that is
# keyed by the versions and reused when present. Prints the cache folder on its last line.
#
#   scripts/windows-toolchain.sh            make the toolchain if missing, print its folder
#
# TESSAROLL_TOOLCHAIN_CACHE names the cache (default: ~/.cache/tessaroll-toolchain).
# TESSAROLL_TOOLCHAIN_SEED names a folder with a ready build of the same Qt sources and options
# (default: ../shared/toolchains beside the repository); it is used only when its SHA-256 checks.
#
# A first build from source costs about an hour for Qt and 9 minutes for ICU on 2 cores; seeded
# from a ready Qt, only ICU is built. nlohmann/json (headers only) is staged beside them.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

QT_VERSION=6.4.2
QT_DEBIAN_VERSION=6.4.2+dfsg-10
ICU_VERSION=72.1
ICU_DEBIAN_VERSION=72.1-3+deb12u1
TARGET=x86_64-w64-mingw32

cache="${TESSAROLL_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaroll-toolchain}"
seed="${TESSAROLL_TOOLCHAIN_SEED:-$repo/../shared/toolchains}"
prefix="$cache/qt-$QT_DEBIAN_VERSION-icu-$ICU_DEBIAN_VERSION-$TARGET"
qt_prefix="$prefix/qt6-mingw"
icu_prefix="$prefix/icu-mingw"
json_prefix="$prefix/json"
work="$cache/work"

say() { printf '[toolchain %s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

# Debian's source packages, fetched without touching the system's apt sources.
fetch_source() {
  local package=$1 lists="$work/apt"
  mkdir -p "$lists/lists/partial"
  cat >"$lists/src.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  local options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$lists"
                 -o "Dir::State::Lists=$lists/lists")
  apt-get "${options[@]}" update -qq >&2
  (cd "$work" && apt-get "${options[@]}" source --download-only "$package=$2" >&2)
}

toolchain_file() {
  cat <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $TARGET-gcc-posix)
set(CMAKE_CXX_COMPILER $TARGET-g++-posix)
set(CMAKE_RC_COMPILER $TARGET-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$TARGET $qt_prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

make_qt() {
  local archive="qt6-base-$QT_VERSION-mingw-w64-x86_64.tar.xz"
  if [ -f "$seed/$archive" ] && (cd "$seed" && sha256sum --quiet -c SHA256SUMS >&2); then
    say "Qt $QT_VERSION: unpacking the checked ready build from $seed"
    rm -rf "$qt_prefix.part" && mkdir -p "$qt_prefix.part"
    tar -xJf "$seed/$archive" -C "$qt_prefix.part" --strip-components=1
    mv "$qt_prefix.part" "$qt_prefix"
    return
  fi
  say "Qt $QT_VERSION: building from Debian's source $QT_DEBIAN_VERSION (about an hour on 2 cores)"
  fetch_source qt6-base "$QT_DEBIAN_VERSION"
  rm -rf "$work/qtbase" && mkdir -p "$work/qtbase"
  tar -xJf "$work"/qt6-base_"${QT_VERSION}"+dfsg.orig.tar.xz -C "$work/qtbase" --strip-components=1
  toolchain_file >"$work/qt-toolchain.cmake"
  # tabletevent: the dfsg tarball lacks src/3rdparty/wintab. dynamicgl: needed with OpenGL off.
  cmake -G Ninja -S "$work/qtbase" -B "$work/qtbase-build" \
    -DCMAKE_TOOLCHAIN_FILE="$work/qt-toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix.part" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON \
    -DFEATURE_schannel=ON -DFEATURE_openssl=OFF -DFEATURE_system_zlib=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF >&2
  # Ninja's own progress line ([n/1250]) shows how far the build is.
  cmake --build "$work/qtbase-build" --parallel "$(nproc)" >&2
  cmake --install "$work/qtbase-build" >&2
  mv "$qt_prefix.part" "$qt_prefix"
}

make_icu() {
  say "ICU $ICU_VERSION: building from Debian's source $ICU_DEBIAN_VERSION (about 9 minutes on 2 cores)"
  fetch_source icu "$ICU_DEBIAN_VERSION"
  rm -rf "$work/icu" "$work/icu-native" "$work/icu-cross" && mkdir -p "$work/icu-native" "$work/icu-cross"
  tar -xzf "$work/icu_$ICU_VERSION.orig.tar.gz" -C "$work"
  # The cross build runs the data tools of a native build of the same sources.
  say "ICU: native build (1 of 2)"
  (cd "$work/icu-native" && ../icu/source/configure --disable-tests --disable-samples \
     --disable-extras >&2 && make -j"$(nproc)" >&2)
  say "ICU: cross build (2 of 2)"
  (cd "$work/icu-cross" && ../icu/source/configure --host=$TARGET \
     CC=$TARGET-gcc-posix CXX=$TARGET-g++-posix \
     --with-cross-build="$work/icu-native" --prefix="$icu_prefix.part" \
     --disable-tests --disable-samples --disable-extras --disable-tools --disable-icuio \
     --disable-layoutex >&2)
  # Only the common library (case mapping, character properties) and the data library are
  # needed; the i18n library would double the build.
  local part
  for part in stubdata common data; do
    make -C "$work/icu-cross/$part" -j"$(nproc)" >&2
  done
  make -C "$work/icu-cross/common" install >&2
  make -C "$work/icu-cross/data" install >&2
  mv "$icu_prefix.part" "$icu_prefix"
}

# nlohmann/json is headers only: Debian's copy serves the cross build, staged apart from the
# build machine's /usr/include so that no native header reaches the cross compiler.
stage_json() {
  rm -rf "$json_prefix.part" && mkdir -p "$json_prefix.part/include" "$json_prefix.part/share/cmake"
  cp -r /usr/include/nlohmann "$json_prefix.part/include/"
  cp -r /usr/share/cmake/nlohmann_json "$json_prefix.part/share/cmake/"
  mv "$json_prefix.part" "$json_prefix"
}

started=$(date +%s)
mkdir -p "$prefix" "$work"
if [ -d "$qt_prefix" ]; then say "Qt $QT_VERSION: cached in $qt_prefix"; else make_qt; fi
if [ -d "$icu_prefix" ]; then say "ICU $ICU_VERSION: cached in $icu_prefix"; else make_icu; fi
[ -d "$json_prefix" ] || stage_json
rm -rf "$work"
say "ready after $(( $(date +%s) - started )) s"
echo "$prefix"
