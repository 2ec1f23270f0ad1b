#!/bin/sh
# Takes a picture of Tiled with a circuit open through the extension, on a
# private X server, with Tiled's configuration in a folder of its own.
# Usage: scripts/tiled-screenshot.sh BUILD CIRCUIT.txt OUTPUT.png
set -eu
build=$(cd "$1" && pwd)
circuito=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
out=$3
display=:$(( $$ % 500 + 100 ))
casa=$(mktemp -d)

Xvfb "$display" -screen 0 1280x760x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$casa"' EXIT
export HOME="$casa" XDG_CONFIG_HOME="$casa/config" XDG_RUNTIME_DIR="$casa"
"$build/bin/quindrel-map" tiled enable > /dev/null
# The circuit at 100 %, its top in view.
mkdir -p "$casa/.local/share/tiled"
printf '{"fileStates": {"%s": {"scale": 1, "viewCenter": {"x": 96, "y": 220}}}}\n' "$circuito" \
  > "$casa/.local/share/tiled/default.tiled-session"
sleep 1
DISPLAY=$display tiled "$circuito" > /dev/null 2>&1 &
app=$!
sleep 3
id=$(DISPLAY=$display xwininfo -root -tree | grep -F "\"$(basename "$circuito") — Tiled\"" | awk '{print $1; exit}')
[ -n "$id" ] || { echo "tiled-screenshot: Tiled's window did not appear" >&2; exit 1; }
DISPLAY=$display import -window "$id" "$out"
echo "tiled-screenshot: wrote $out"
