#!/usr/bin/env bash
# Builds the Debian package into a scratch folder, checks what it holds and
# how it is laid out, unpacks it and runs what it installed: the arena tool,
# and (where an X server can be started) the window, whose open dialog must
# start beside the examples, and whose render must draw what the build's
# tool draws. lintian, appstreamcli and desktop-file-validate judge the
# package where they are installed (KVIRLAN_TEST_TOOLS=1 scripts/setup
# installs them).
#
# Usage: package_test.sh CPACK CPACK-CONFIG SOURCE-DIR BUILT-ARENA-TOOL [BUILT-WEB-ROOT]
set -uo pipefail
cpack="$1"
config="$2"
source="$3"
built_arena="$4"
built_web="${5:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$config" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/*.deb)"
root="$work/root"
dpkg-deb -x "$deb" "$root"

status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# --- the files and the layout ------------------------------------------------
for f in usr/lib/kvirlan/kvirlan usr/lib/kvirlan/kvirlan-arena usr/lib/kvirlan/modules/kvirlan-picture.so \
         usr/lib/kvirlan/kvirlan-hill lib/systemd/system/kvirlan-hill.service \
         usr/share/man/man6/kvirlan-hill.6.gz usr/share/doc/kvirlan/hill.md usr/share/doc/kvirlan/hill.ru.md \
         usr/share/applications/kvirlan.desktop usr/share/mime/packages/kvirlan.xml \
         usr/share/metainfo/example.kvirlan.kvirlan.metainfo.xml \
         usr/share/man/man6/kvirlan.6.gz usr/share/man/man6/kvirlan-arena.6.gz \
         usr/share/bash-completion/completions/kvirlan-arena \
         usr/share/doc/kvirlan/README.md usr/share/doc/kvirlan/copyright \
         usr/share/doc/kvirlan/changelog.gz usr/share/doc/kvirlan/arena.md \
         usr/share/doc/kvirlan/language.md usr/share/doc/kvirlan/language.ru.md \
         usr/share/doc/kvirlan/examples.md usr/share/doc/kvirlan/evolve.md \
         usr/share/doc/kvirlan/examples.ru.md usr/share/doc/kvirlan/evolve.ru.md; do
  [ -f "$root/$f" ] && [ ! -L "$root/$f" ] || fail "missing from the package: /$f"
done
# The hill's web page, where the build made it: every file of it, as built,
# in /usr/share/kvirlan/web, which kvirlan-hill serves by default.
if [ -n "$built_web" ]; then
  mapfile -t web_files < <(cd "$built_web" && find . -type f | sort)
  [ ${#web_files[@]} -gt 0 ] || fail "the built web page is empty"
  for f in "${web_files[@]}"; do
    cmp -s "$built_web/$f" "$root/usr/share/kvirlan/web/$f" ||
      fail "the package's web page differs from the built one: ${f#./}"
  done
fi
# The commands on PATH are links into the programs' own folder, which holds
# examples/, a link to the installed examples, and the arena tool's drawing
# module; all relative, so they hold in the unpacked tree as in /usr.
for program in kvirlan kvirlan-arena kvirlan-hill; do
  [ "$(readlink "$root/usr/games/$program")" = "../lib/kvirlan/$program" ] ||
    fail "/usr/games/$program is not a link to ../lib/kvirlan/$program"
done
[ "$(readlink "$root/usr/lib/kvirlan/examples")" = ../../share/kvirlan/examples ] ||
  fail "/usr/lib/kvirlan/examples is not a link to ../../share/kvirlan/examples"
for example in "$source"/examples/*.prg; do
  name=$(basename "$example")
  cmp -s "$example" "$root/usr/lib/kvirlan/examples/$name" ||
    fail "examples/$name is not beside the window's executable as it is in the source"
done
for size in 16 22 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/kvirlan.png"
  if [ ! -f "$icon" ]; then
    fail "no ${size}x${size} icon"
  elif command -v identify >/dev/null && [ "$(identify -format '%wx%h' "$icon")" != "${size}x${size}" ]; then
    fail "the ${size}x${size} icon is $(identify -format '%wx%h' "$icon")"
  fi
done

# --- what a Debian system expects of it -------------------------------------
control=$(dpkg-deb -f "$deb")
grep -q '^Package: kvirlan$' <<<"$control" || fail "wrong package name"
grep -q '^Section: games$' <<<"$control" || fail "not in the games section"
grep -q '^Maintainer: .* <[^@>]*@kvirlan\.example>$' <<<"$control" || fail "no maintainer address"
grep -q '^Depends:.*libqt6widgets6' <<<"$control" || fail "the package does not depend on Qt 6 Widgets"
grep -q '^Recommends:.*bash-completion' <<<"$control" ||
  fail "the package does not recommend bash-completion, which its completion needs"
grep -q '^Recommends:.*qt6-translations-l10n' <<<"$control" ||
  fail "the package does not recommend Qt's translations, which the Russian dialog needs"
for binary in usr/lib/kvirlan/kvirlan-arena usr/lib/kvirlan/kvirlan usr/lib/kvirlan/kvirlan-hill usr/lib/kvirlan/modules/kvirlan-picture.so; do
  readelf --section-headers "$root/$binary" | grep -Eq '\.(symtab|debug_)' && fail "/$binary is not stripped"
done
# The hill server's unit is installed, never enabled: the package has no
# maintainer scripts that would enable it.
for script in postinst preinst prerm postrm; do
  dpkg-deb -I "$deb" "$script" >/dev/null 2>&1 && fail "the package has a $script script"
done
grep -q '^ExecStart=/usr/games/kvirlan-hill serve ' "$root/lib/systemd/system/kvirlan-hill.service" ||
  fail "the hill's unit does not start kvirlan-hill serve"
copyright="$root/usr/share/doc/kvirlan/copyright"
head -n1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not machine-readable"
grep -q '^License: Expat$' "$copyright" || fail "the copyright file does not state the game's licence"
grep -q '^License: GPL-2 with Font exception$' "$copyright" ||
  fail "the copyright file does not state the typeface's licence"
gzip -dc "$root/usr/share/doc/kvirlan/changelog.gz" | head -n1 | grep -q '^kvirlan (' ||
  fail "the changelog does not start with an entry for kvirlan"
# The documents as installed link only to what is installed beside them.
links=$(python3 "$source/tests/docs/links.py" "$root"/usr/share/doc/kvirlan/*.md) ||
  fail "links in the installed documents lead nowhere: $links"
desktop="$root/usr/share/applications/kvirlan.desktop"
grep -q '^Exec=kvirlan %F$' "$desktop" || fail "the desktop entry does not pass files"
grep -q '^Keywords=' "$desktop" || fail "the desktop entry has no keywords"
# "Open with" offers the game for program files: the package gives them a
# type, and the desktop entry says the game opens it.
grep -q '^MimeType=\(.*;\)\?application/x-kvirlan-program;' "$desktop" ||
  fail "the desktop entry does not name the type of program files"
if command -v update-mime-database >/dev/null; then
  mime="$work/mime"
  mkdir -p "$mime/packages"
  cp "$root/usr/share/mime/packages/kvirlan.xml" "$mime/packages/"
  # It says what it cannot read, but exits with 0 all the same; a folder
  # off the search path draws a note.
  XDG_DATA_DIRS="$work" XDG_DATA_HOME="$work" update-mime-database "$mime" >"$work/mime.log" 2>&1 &&
    [ ! -s "$work/mime.log" ] ||
    { cat "$work/mime.log"; fail "update-mime-database refuses the type of program files"; }
  grep -qx 'application/x-kvirlan-program:\*\.prg' "$mime/globs" ||
    fail "the type of program files does not take *.prg"
  grep -q '<comment xml:lang="ru">Программа Квирлана</comment>' "$mime/application/x-kvirlan-program.xml" ||
    fail "the type of program files has no Russian comment"
  grep -qx 'application/x-kvirlan-program text/plain' "$mime/subclasses" ||
    fail "program files are not text to a desktop"
fi

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/example.kvirlan.kvirlan.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli refuses the metainfo"; }
fi
if command -v lintian >/dev/null; then
  lintian "$deb" >"$work/lintian.log" 2>&1
  if grep -E '^[EW]: ' "$work/lintian.log"; then
    fail "lintian reports errors or warnings"
  fi
else
  echo "note: lintian is not installed, the package was not checked with it"
fi

# --- the unpacked programs run ----------------------------------------------
"$root/usr/games/kvirlan-arena" check "$root"/usr/share/kvirlan/examples/*.prg ||
  fail "the installed arena tool does not find the installed examples clean"
"$root/usr/games/kvirlan" --version | grep -q '^kvirlan ' || fail "kvirlan --version says nothing"

# The installed tool loads its drawing module from beside itself, found
# through the link on PATH, and draws what the build's tool draws; a command
# that draws nothing loads no Qt.
game=(--seed 42 --cycles 60 "$source/examples/hunter.prg" "$source/examples/wanderer.prg")
if "$root/usr/games/kvirlan-arena" render --out "$work/installed.png" "${game[@]}" &&
   "$built_arena" render --out "$work/built.png" "${game[@]}"; then
  cmp -s "$work/installed.png" "$work/built.png" ||
    fail "the installed render draws another picture than the build's"
else
  fail "the installed render does not draw"
fi
LD_DEBUG=files "$root/usr/games/kvirlan-arena" run --seed 42 --cycles 10 "${game[@]:4}" \
  2>"$work/run.libs" >/dev/null
grep -q 'file=libQt6' "$work/run.libs" && fail "the installed arena tool loads Qt for run"
LD_DEBUG=files "$root/usr/games/kvirlan-arena" render --idle --out "$work/idle.png" \
  2>"$work/render.libs"
grep -q 'file=libQt6Gui' "$work/render.libs" ||
  fail "LD_DEBUG does not show the libraries render loads, so it cannot tell that run loads none"

e2e="$source/tests/window/examples_e2e.sh"
"$e2e" "$root/usr/games/kvirlan" "$source/tests/window/programs" >"$work/e2e.log" 2>&1
case $? in
  0) ;;
  77) echo "note: $(tail -n1 "$work/e2e.log"); the unpacked window was not started" ;;
  *) cat "$work/e2e.log"; fail "the unpacked game's open dialog does not start beside the examples" ;;
esac

[ $status -eq 0 ] && echo "package ok: $(basename "$deb")"
exit $status
