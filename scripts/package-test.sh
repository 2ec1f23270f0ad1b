#!/usr/bin/env bash
# The real test of the Debian package: in a pristine Debian chroot with
# nothing else installed, apt installs it and its dependencies, the editor is
# on the PATH and shows its main window on an X server that runs outside the
# chroot, and dpkg -r removes every file it installed.
# Usage: package-test.sh PACKAGE.deb   (as root; needs Debian's archive)
set -euo pipefail

deb=$(realpath "$1")
suite=bookworm
# The archive this machine's apt already uses.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n1)
[ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list)
[ -n "$mirror" ] || { echo "package-test: no Debian archive in apt's sources" >&2; exit 1; }

work=$(mktemp -d /tmp/quindrel-package-test-XXXXXX)
root=$work/root
xvfb_pid=
cleanup() {
  for m in tmp/.X11-unix dev/pts dev proc sys; do umount "$root/$m" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== debootstrap --variant=minbase $suite"
debootstrap --variant=minbase "$suite" "$root" "$mirror" > "$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; exit 1; }
mount -t proc proc "$root/proc"
mount --bind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/tmp/"
name=$(basename "$deb")

echo "== apt-get install ./$name"
chroot "$root" sh -c "apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/$name" |
  tail -n 3
chroot "$root" sh -c 'command -v quindrel-map-generator'

echo "== started in the chroot, shown on an X server outside it"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(head -n1 "$work/display")
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display
chroot "$root" env DISPLAY=":$display" quindrel-map-generator > "$work/editor.log" 2>&1 &
editor=$!
shown=
for _ in $(seq 100); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"QuindrelMapGenerator "'; then shown=yes; break; fi
  sleep 0.1
done
kill "$editor" 2>/dev/null || true
wait "$editor" 2>/dev/null || true
[ -n "$shown" ] || { echo "the main window never appeared:"; cat "$work/editor.log"; exit 1; }
echo "main window shown"

echo "== dpkg -r"
chroot "$root" dpkg -L quindrel-map-generator > "$work/files"
chroot "$root" dpkg -r quindrel-map-generator > /dev/null
left=0
while read -r f; do
  if [ -f "$root$f" ] || [ -L "$root$f" ]; then echo "left behind: $f"; left=$((left + 1)); fi
done < "$work/files"
[ "$left" -eq 0 ] || exit 1
echo "every file removed"
echo "package-test: passed"
