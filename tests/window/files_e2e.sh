#!/usr/bin/env bash
# The real program in a real X server, with the files a player brings: a
# program file named in code page 1251 by an older system loads from the
# command line and again through the open dialog, which offers it; a game
# started says its seed on standard error; and files named together on the
# command line each get their box, a missing one and then the files beyond
# the 15th program. Runs on Xvfb alone, without a window manager.
#
# Usage: files_e2e.sh path/to/kvirlan folder-with-programs
set -uo pipefail

exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
programs="$(cd "$2" && pwd)"

name=files-e2e
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"

windows() { xdotool search --onlyvisible --name '^Квирлан$'; }
# The game window is the one of the window's size: an error box, captioned
# alike, may come up as soon as it.
main_window() {
  local w
  for w in $(windows); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 710x504' && echo "$w" && return
  done
}
has_window() { [ -n "$(main_window)" ]; }
wid=""
start_game() {
  (cd "$work" && exec "$exe" "$@") >"$work/game.log" 2>&1 &
  game_pid=$!
  wait_for 20 has_window || fail "the game window did not appear: $(cat "$work/game.log")"
  wid=$(main_window)
}
# The windows captioned like the main one but other than it: error boxes.
boxes() { windows | grep -cv "^$wid\$"; }
box_up() { [ "$(boxes)" -gt 0 ]; }
# The key goes to the box that holds the keyboard, as a player's would: a key
# sent to the box's window itself reaches the next box too, once this one
# has closed.
close_box() {
  local box
  box=$(windows | grep -v "^$wid\$" | head -n1)
  xdotool windowfocus "$box" 2>/dev/null
  box_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ]; }
  wait_for 5 box_focused || fail "the error box never got the keyboard ($1)"
  xdotool key Return
  box_gone() { ! windows | grep -qx "$box"; }
  wait_for 5 box_gone || fail "the error box did not close ($1)"
}

click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
shot() { import -window "$wid" "$work/shot.png" || fail "no screenshot"; }
pixel() {
  convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}' | head -n1 | tr -d '#'
}
# Row k of the program table shows program k's colour box once k programs
# are loaded (the rows of slots 1, 2 and 15 are looked at).
row_colour() { pixel 483 $((37 + 15 * ($1 - 1))); }
loaded() {
  shot
  case "$1" in
    1) [ "$(row_colour 1)" = C28573 ] && [ "$(row_colour 2)" != A0C729 ] ;;
    2) [ "$(row_colour 2)" = A0C729 ] && [ "$(row_colour 3)" != 122C82 ] ;;
    15) [ "$(row_colour 15)" = FF6600 ] ;;
  esac
}

dialog() { xdotool search --onlyvisible --name '^Открыть' | head -n1; }
dialog_open() { [ -n "$(dialog)" ]; }
dialog_closed() { [ -z "$(dialog)" ]; }
dialog_focused() {
  local d
  d=$(dialog)
  [ -n "$d" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$d" ]
}

# «Охот.prg» as an older system names it, in code page 1251.
old="$work/old"
mkdir -p "$old"
cp "$programs/runner.prg" "$old/$(printf '\xce\xf5\xee\xf2.prg')"

start_game "$old/$(printf '\xce\xf5\xee\xf2.prg')"
wait_for 10 loaded 1 || fail "the file named in code page 1251 did not load from the command line"
sleep 0.3
box_up && fail "an error box came up for the file named in code page 1251"

# The dialog opens beside the last file, with its name filled in.
click 30 448
wait_for 10 dialog_open || fail "no open dialog"
wait_for 10 dialog_focused || fail "the open dialog never got the keyboard"
sleep 0.3
xdotool key Return
wait_for 10 dialog_closed || fail "the dialog did not close"
wait_for 5 loaded 2 || fail "the file named in code page 1251 did not load through the dialog"
sleep 0.3
box_up && fail "the dialog gave back a name that does not open"

click 128 448
seed_said() { grep -Eq '^seed: [0-9]+$' "$work/game.log"; }
wait_for 5 seed_said || fail "a game started without its seed on standard error: $(cat "$work/game.log")"
stop_game

# Sixteen files and a missing one: the box of the missing file, then the
# box of the file left out.
files=("$work/missing.prg")
for _ in $(seq 16); do files+=("$programs/stander.prg"); done
start_game "${files[@]}"
wait_for 10 box_up || fail "no error box for the missing file"
close_box "the missing file"
wait_for 10 box_up || fail "no box for the file beyond the 15th program"
close_box "the file left out"
wait_for 5 loaded 15 || fail "the files after the missing one did not fill the slots"

kill -0 "$game_pid" 2>/dev/null || fail "the game ended by itself"
echo "PASS"
