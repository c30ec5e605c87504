#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine (run as root).
# Does nothing when it is all there already.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
packages=(wine wine32:i386 xvfb xauth g++-mingw-w64-i686-posix mingw-w64-tools
          binutils-mingw-w64-i686 libz-mingw-w64-dev cmake ninja-build g++ tcl8.6
          libsqlite3-dev googletest fp-utils fp-compiler fp-units-misc fonts-wine x11-utils dpkg-dev imagemagick clang libclang-rt-14-dev wixl
          postgresql-15 odbc-postgresql:i386 unixodbc:i386 sqlite3 bc)

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    need_update=1
fi
src=/etc/apt/sources.list.d/debian.sources
if [ -f "$src" ] && ! grep -q '^Types:.*deb-src' "$src"; then
    sed -i 's/^Types: deb$/Types: deb deb-src/' "$src"
    need_update=1
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ $need_update = 1 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# SQLite's amalgamation for the Windows tree, from Debian's source package (security patches applied).
cache="$here/.cache"
if [ ! -f "$cache/sqlite/sqlite3.c" ]; then
    mkdir -p "$cache/sqlite-src"
    (cd "$cache/sqlite-src" && [ -d sqlite3-*/ ] || apt-get source -qq sqlite3 >/dev/null)
    top=$(ls -d "$cache"/sqlite-src/sqlite3-*/ | head -n 1)
    mkdir -p "$cache/sqlite-build"
    (cd "$cache/sqlite-build" && "$top/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
    mkdir -p "$cache/sqlite"
    cp "$cache/sqlite-build/sqlite3.c" "$cache/sqlite-build/sqlite3.h" "$cache/sqlite/"
fi

# minizip for the Windows tree's archive reader, from Debian's source package (security patches applied).
if [ ! -f "$cache/minizip/unzip.c" ]; then
    mkdir -p "$cache/minizip-src"
    (cd "$cache/minizip-src" && [ -d minizip-*/ ] || apt-get source -qq minizip >/dev/null)
    top=$(ls -d "$cache"/minizip-src/minizip-*/ | head -n 1)
    mkdir -p "$cache/minizip"
    cp "$top"/{unzip.c,unzip.h,ioapi.c,ioapi.h,iowin32.c,iowin32.h,crypt.h,zip.c,zip.h} "$cache/minizip/"
fi
