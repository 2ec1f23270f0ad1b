#!/usr/bin/env bash
# Removes exactly what `instalar.sh` installed with the same PREFIX and
# DESTDIR: each file it installed, then each folder it made that is now
# empty, deepest first.
# Usage: desinstalar.sh PREFIX   (DESTDIR and REGISTROS as for instalar.sh)
set -euo pipefail
prefix=$1
destdir=${DESTDIR:-}
registros=${REGISTROS:-$(cd "$(dirname "$0")/.." && pwd)/.instalado}
clave=$(printf '%s' "$destdir$prefix" | sha256sum | cut -c1-16)
if [ ! -f "$registros/$clave.archivos" ]; then
  echo "desinstalar: nothing was installed under '$destdir$prefix' from this tree" >&2
  exit 1
fi
# CMake lists the files without DESTDIR, and without a line end after the
# last.
while IFS= read -r archivo || [ -n "$archivo" ]; do
  [ -n "$archivo" ] || continue
  if [ -e "$destdir$archivo" ] || [ -L "$destdir$archivo" ]; then
    rm -f -- "$destdir$archivo"
    echo "-- Removed: $destdir$archivo"
  fi
done < "$registros/$clave.archivos"
sort -r "$registros/$clave.carpetas" | while IFS= read -r carpeta; do
  [ -n "$carpeta" ] && rmdir -- "$carpeta" 2>/dev/null || true
done
rm -f "$registros/$clave.archivos" "$registros/$clave.carpetas"
