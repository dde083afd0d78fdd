#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and checks what it holds.
set -euo pipefail
cpack="$1"
config="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$config" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/*.deb)"
dpkg-deb -c "$deb" >"$work/contents"
dpkg-deb -f "$deb" Package Depends >"$work/control"

status=0
for f in ./usr/bin/kvirlan ./usr/bin/kvirlan-arena \
         ./usr/share/kvirlan/examples/hunter.prg ./usr/share/doc/kvirlan/language.md; do
  grep -q " $f\$" "$work/contents" || { echo "missing from the package: $f"; status=1; }
done
grep -q '^Package: kvirlan$' "$work/control" || { echo "wrong package name"; status=1; }
grep -q 'libqt6widgets6' "$work/control" || { echo "the package does not depend on Qt 6 Widgets"; status=1; }
[ $status -eq 0 ] && echo "package ok: $(basename "$deb")"
exit $status
