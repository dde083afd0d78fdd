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

for tool in Xvfb xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (KVIRLAN_TEST_TOOLS=1 scripts/setup installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$work/shot.png" ] && cp "$work/shot.png" "${TMPDIR:-/tmp}/kvirlan-e2e-failure.png" &&
    echo "last screenshot: ${TMPDIR:-/tmp}/kvirlan-e2e-failure.png"
  exit 1
}

# Polls a command every 0.1 s until it succeeds or the seconds run out.
wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -le 0 ] && return 1
    sleep 0.1
  done
}

# The X server picks a free display and tells its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 grep -q '[0-9]' "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

"$exe" >"$work/game.log" 2>&1 &
game_pid=$!

main_window() { xdotool search --onlyvisible --name '^Квирлан$' | head -n1; }
wait_for 20 test -n "$(main_window)" || fail "the game window did not appear: $(cat "$work/game.log")"
wid=$(main_window)

# Client coordinates: without a window manager the window has no frame.
click() {
  xdotool mousemove --window "$wid" "$1" "$2" click 1
}

dialog() { xdotool search --onlyvisible --name '^Открыть' | head -n1; }

shot() {
  import -window "$wid" "$work/shot.png" || fail "no screenshot"
}

# The colour of one pixel as RRGGBB.
pixel() {
  convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}' | head -n1 | tr -d '#'
}

# Whether a colour occurs in a region (width height left top).
region_has() {
  convert "$work/shot.png" -crop "${1}x${2}+${3}+${4}" +repage -depth 8 txt:- | grep -q "#$5"
}

open_program() {
  wait_for 10 test -n "$(dialog)" || fail "no open dialog after the click ($1)"
  sleep 0.3
  xdotool type --delay 10 "$programs/$1"
  xdotool key Return
  wait_for 10 test -z "$(dialog)" || fail "the dialog did not close ($1)"
}

# Wait until the window shows its first picture.
wait_for 10 sh -c "import -window $wid $work/shot.png && convert $work/shot.png -crop 1x1+12+12 -depth 8 txt:- | grep -q '#000000'" ||
  fail "the idle board was not drawn"

# Open three programs; each next open click comes right after a dialog.
click 30 448
open_program hunter.prg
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
  shot
  convert "$work/shot.png" -crop 400x400+10+10 +repage -depth 8 txt:- | grep -Eq "#($colours)"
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
sleep 0.3
shot
region_has 270 12 424 8 FFFFFF && fail "the table header stays after the list was emptied"

# Two programs and a tournament: the result panel in the middle.
click 30 448
open_program hunter.prg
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
wait_for 5 sh -c "import -window $wid $work/shot.png && test \"\$(convert $work/shot.png -crop 1x1+159+200 -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}')\" != '#FFFFFF'" ||
  fail "the result panel stayed after a click"

kill -0 "$game_pid" 2>/dev/null || fail "the game ended by itself"
echo "PASS"
