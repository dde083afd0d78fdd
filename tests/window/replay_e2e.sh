#!/usr/bin/env bash
# A game played in the real window is the game the arena tool plays from the
# seed the window printed: the window's picture after some cycles (paused,
# so that it stays) is, on the field and in the table, one of the pictures
# that "kvirlan-arena render --frames" draws from that seed and the same
# files in the same order. Runs on Xvfb alone, without a window manager.
#
# Usage: replay_e2e.sh path/to/kvirlan path/to/kvirlan-arena folder-with-examples
set -uo pipefail

exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
arena="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
examples="$(cd "$3" && pwd)"

name=replay-e2e
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
command -v compare >/dev/null || { echo "SKIP: compare (ImageMagick) is not installed"; exit 77; }

files=("$examples/breeder.prg" "$examples/hunter.prg" "$examples/hive.prg")
(cd "$work" && exec "$exe" "${files[@]}") >"$work/game.log" 2>&1 &
game_pid=$!
main_window() { xdotool search --onlyvisible --name '^Квирлан$' | head -n1; }
has_main_window() { [ -n "$(main_window)" ]; }
wait_for 20 has_main_window || fail "the game window did not appear: $(cat "$work/game.log")"
wid=$(main_window)
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }

# The three programs are in the table: slot 3's colour box.
shot() { import -window "$wid" "$work/shot.png" || fail "no screenshot"; }
loaded() {
  shot
  [ "$(convert "$work/shot.png" -crop 1x1+483+67 -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}')" = "#122C82" ]
}
wait_for 10 loaded || fail "the programs did not load"

click 128 448
sleep 2.5
click 272 448 # pause: the picture stays
# The pause has taken once two screenshots a moment apart show the same
# field and table (a busy machine may take a while to get to the click).
part() { convert "$1" -crop 710x425+0+0 +repage "$2"; }
still() {
  part "$work/shot.png" "$work/before.png"
  sleep 0.2
  shot
  part "$work/shot.png" "$work/after.png"
  [ "$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1)" = 0 ]
}
shot
wait_for 15 still || fail "the picture did not stay after the pause"
seed=$(sed -n 's/^seed: \([0-9][0-9]*\)$/\1/p' "$work/game.log" | head -n1)
[ -n "$seed" ] || fail "the window printed no seed: $(cat "$work/game.log")"

"$arena" render --seed "$seed" --cycles 60 --frames "$work/frames" "${files[@]}" ||
  fail "kvirlan-arena render failed"

# The field and the table (part): everything above the buttons and
# counters (the seconds differ, and the tool draws no running clock).
part "$work/shot.png" "$work/window.png"
matched=""
for frame in "$work"/frames/frame-*.png; do
  part "$frame" "$work/tool.png"
  differ=$(compare -metric AE "$work/window.png" "$work/tool.png" null: 2>&1)
  if [ "$differ" = 0 ]; then
    matched=$frame
    break
  fi
done
[ -n "$matched" ] || fail "the paused window shows no picture of the tool's game of seed $seed"

kill -0 "$game_pid" 2>/dev/null || fail "the game ended by itself"
echo "PASS ($(basename "$matched") of seed $seed)"
