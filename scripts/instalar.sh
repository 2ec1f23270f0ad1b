#!/usr/bin/env bash
# Installs the build, and keeps what `desinstalar.sh` needs to take it all
# away again, also after `make clean`: CMake's list of the installed files,
# and the folders this install made (none that was there before).
# Usage: instalar.sh BUILD PREFIX   (DESTDIR as usual; records go to
# REGISTROS, by default .instalado beside this script's folder)
set -euo pipefail
build=$1
prefix=$2
destdir=${DESTDIR:-}
registros=${REGISTROS:-$(cd "$(dirname "$0")/.." && pwd)/.instalado}
clave=$(printf '%s' "$destdir$prefix" | sha256sum | cut -c1-16)

# Where the files will go, from an install into a scratch root.
prueba=$(mktemp -d)
trap 'rm -rf "$prueba"' EXIT
DESTDIR=$prueba cmake --install "$build" --prefix "$prefix" > /dev/null
carpetas=$(cd "$prueba" && find . -mindepth 1 -type d | sed 's|^\.||' | sort)

mkdir -p "$registros"
: > "$registros/$clave.carpetas"
while IFS= read -r carpeta; do
  [ -n "$carpeta" ] && [ ! -e "$destdir$carpeta" ] && printf '%s\n' "$destdir$carpeta" >> "$registros/$clave.carpetas"
done <<< "$carpetas"

DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
cp "$build/install_manifest.txt" "$registros/$clave.archivos"
