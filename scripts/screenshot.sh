#!/bin/sh
# Takes a picture of the editor's main window on a private X server.
# Usage: scripts/screenshot.sh EXECUTABLE OUTPUT.png
set -eu
exe=$1
out=$2
display=:$(( $$ % 500 + 100 ))

Xvfb "$display" -screen 0 800x700x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display "$exe" &
app=$!
sleep 1
id=$(DISPLAY=$display xwininfo -root -tree | awk '/"QuindrelMapGenerator "/ {print $1; exit}')
[ -n "$id" ] || { echo "screenshot: the main window did not appear" >&2; exit 1; }
DISPLAY=$display import -window "$id" "$out"
echo "screenshot: wrote $out"
