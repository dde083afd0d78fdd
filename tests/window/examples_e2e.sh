#!/usr/bin/env bash
# The real program in a real X server, as a new player meets it: the open
# dialog starts in a folder that holds examples/ (a name typed relative to
# it loads), several names typed at once load in order, and program files
# named on the command line load at start, a missing one showing its error
# box while the others still load. Runs on Xvfb alone, without a window
# manager. The package test runs it on the unpacked package too.
#
# Usage: examples_e2e.sh path/to/kvirlan folder-with-programs
set -uo pipefail

# Made absolute without resolving a symbolic link: the package starts the
# game through one.
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
programs="$(cd "$2" && pwd)"

name=examples-e2e
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"

windows() { xdotool search --onlyvisible --name '^Квирлан$'; }
has_window() { [ -n "$(windows)" ]; }
wid=""
start_game() {
  # Started from another folder, so that nothing is found relative to the
  # current one by chance.
  (cd "$work" && exec "$exe" "$@") >"$work/game.log" 2>&1 &
  game_pid=$!
  wait_for 20 has_window || fail "the game window did not appear: $(cat "$work/game.log")"
  wid=$(windows | head -n1)
}
# A window captioned like the main one but other than it: the error box.
error_box() { windows | grep -qv "^$wid\$"; }

click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
shot() { import -window "$wid" "$work/shot.png" || fail "no screenshot"; }
pixel() {
  convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}' | head -n1 | tr -d '#'
}

# The colour box of row k of the program table shows program k's colour
# once k programs are loaded.
palette=(C28573 A0C729 122C82 6C80A3 52886D)
loaded() {
  shot
  local k
  for k in $(seq 1 5); do
    local box
    box=$(pixel 483 $((37 + 15 * (k - 1))))
    if [ "$k" -le "$1" ]; then
      [ "$box" = "${palette[k - 1]}" ] || return 1
    else
      [ "$box" != "${palette[k - 1]}" ] || return 1
    fi
  done
}

dialog() { xdotool search --onlyvisible --name '^Открыть' | head -n1; }
dialog_open() { [ -n "$(dialog)" ]; }
dialog_closed() { [ -z "$(dialog)" ]; }
dialog_focused() {
  local d
  d=$(dialog)
  [ -n "$d" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$d" ]
}
# Clicks the open button and types Names into the dialog's name box.
open_typed() {
  click 30 448
  wait_for 10 dialog_open || fail "no open dialog after the click ($1)"
  wait_for 10 dialog_focused || fail "the open dialog never got the keyboard ($1)"
  sleep 0.3
  xdotool type --delay 20 "$1"
  sleep 0.2
  xdotool key Return
  wait_for 10 dialog_closed || fail "the dialog did not close ($1)"
  sleep 0.2
  error_box && fail "loading $1 showed an error box"
  return 0
}

# A fresh start: the dialog's folder holds examples/.
start_game
wait_for 10 loaded 0 || fail "the idle board was not drawn"
open_typed examples/hunter.prg
wait_for 5 loaded 1 || fail "examples/hunter.prg, typed relative to the dialog's first folder, did not load"
# The dialog now starts beside the last file; two names at once.
open_typed '"spinner.prg" "fortress.prg"'
wait_for 5 loaded 3 || fail "two names typed at once did not both load"
stop_game

# Files on the command line: the missing one shows its box, the rest load.
start_game "$programs/runner.prg" "$work/no-such-program.prg" "$programs/stander.prg"
wait_for 10 error_box || fail "no error box for the missing file on the command line"
box=$(windows | grep -v "^$wid\$" | head -n1)
xdotool windowfocus "$box" 2>/dev/null
xdotool key --window "$box" Return
box_gone() { ! error_box; }
wait_for 5 box_gone || fail "the error box did not close"
wait_for 5 loaded 2 || fail "the files after the missing one did not load"

kill -0 "$game_pid" 2>/dev/null || fail "the game ended by itself"
echo "PASS"
