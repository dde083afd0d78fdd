#!/usr/bin/env bash
# The real program in a real X server, played as a player plays it: three
# programs opened one after another through the file dialog, each time
# clicking a button at once after the dialog closes (that first click must
# act), a game started and looked at, then a tournament of two programs and
# its result panel. Runs on Xvfb alone, without a window manager.
#
# Usage: e2e.sh path/to/kvirlan folder-with-programs
set -uo pipefail

exe=$1
programs=$2

name=e2e
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"

"$exe" >"$work/game.log" 2>&1 &
game_pid=$!

main_window() { xdotool search --onlyvisible --name '^Квирлан$' | head -n1; }
has_main_window() { [ -n "$(main_window)" ]; }
wait_for 20 has_main_window || fail "the game window did not appear: $(cat "$work/game.log")"
wid=$(main_window)

# Client coordinates: without a window manager the window has no frame.
click() {
  xdotool mousemove --window "$wid" "$1" "$2" click 1
}

dialog() { xdotool search --onlyvisible --name '^Открыть' | head -n1; }
dialog_open() { [ -n "$(dialog)" ]; }
dialog_closed() { [ -z "$(dialog)" ]; }

shot() {
  import -window "$wid" "$work/shot.png" || fail "no screenshot"
}

# The colour of one pixel as RRGGBB.
pixel() {
  convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}' | head -n1 | tr -d '#'
}

# The colours of a region (width height left top), one RRGGBB a line.
colours_in() {
  convert "$work/shot.png" -crop "${1}x${2}+${3}+${4}" +repage -unique-colors -depth 8 txt:- |
    grep -o '#[0-9A-F]\{6\}' | tr -d '#'
}

# Whether a colour (a grep pattern) occurs in a region.
region_has() {
  local found
  found=$(colours_in "$1" "$2" "$3" "$4")
  grep -Eq "^($5)$" <<<"$found"
}

# The keys go to the window that holds the X input focus; until the dialog
# has it, typed letters would reach the main window instead.
dialog_focused() {
  local d
  d=$(dialog)
  [ -n "$d" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$d" ]
}
# A window captioned like the main one but other than it: the error box.
error_box() { xdotool search --onlyvisible --name '^Квирлан$' | grep -qv "^$wid\$"; }

open_program() {
  wait_for 10 dialog_open || fail "no open dialog after the click ($1)"
  wait_for 10 dialog_focused || fail "the open dialog never got the keyboard ($1)"
  sleep 0.3
  xdotool type --delay 20 "$programs/$1"
  sleep 0.2
  xdotool key Return
  wait_for 10 dialog_closed || fail "the dialog did not close ($1)"
  sleep 0.2
  error_box && fail "the typed name of $1 did not reach the dialog whole: an error box came up"
  return 0
}

# Wait until the window shows its first picture.
idle_board() { shot && [ "$(pixel 12 12)" = 000000 ] && [ "$(pixel 10 100)" = B4B4B4 ]; }
wait_for 10 idle_board || fail "the idle board was not drawn"

# Open three programs; each next open click comes right after a dialog.
click 30 448
open_program edgehunter.prg
click 30 448
open_program runner.prg
click 30 448
open_program stander.prg
# The first click after the dialog starts the game.
click 128 448

# The game runs: a disc in the first program's colour on the board, the
# ranked table with a colour box in row 1, the counters.
colours="C28573|A0C729|122C82"
on_board() {
  shot && region_has 400 400 10 10 "$colours"
}
wait_for 10 on_board || fail "no process on the board after the start"
box=$(pixel 483 37)
echo "$box" | grep -Eq "^($colours)$" || fail "row 1 of the table has no program colour ($box)"
region_has 90 12 310 448 FFFFFF || fail "no cycle counter"
region_has 270 12 424 8 FFFFFF || fail "no table header"
# While the game runs, the speed buttons replace the tournament button.
[ "$(pixel 208 432)" = FFFFFF ] || fail "no speed-2 button border while running"

# Clear stops the game, a second clear empties the list.
click 80 448
click 80 448
no_header() { shot && ! region_has 270 12 424 8 FFFFFF; }
wait_for 10 no_header || fail "the table header stays after the list was emptied"

# Two programs and a tournament: the result panel in the middle.
click 30 448
open_program edgehunter.prg
click 30 448
open_program runner.prg
click 176 448
panel() {
  shot
  [ "$(pixel 159 200)" = FFFFFF ] && [ "$(pixel 300 167)" = FFFFFF ]
}
wait_for 30 panel || fail "no result panel after the tournament"
inside=$(pixel 300 300)
case "$inside" in 17344F | 000000) fail "the board shows through the result panel" ;; esac

# Any click dismisses it.
click 600 300
panel_gone() { shot && [ "$(pixel 159 200)" != FFFFFF ]; }
wait_for 5 panel_gone || fail "the result panel stayed after a click"

kill -0 "$game_pid" 2>/dev/null || fail "the game ended by itself"
echo "PASS"
