# Shared by the window's end-to-end scripts, which source it: an X server of
# their own (Xvfb alone, without a window manager), a work folder, and what
# every such script needs to wait, fail and clean up. Set `name` before
# sourcing it (the failure screenshot is called after it); the script keeps
# the game's process id in `game_pid` and its last screenshot in
# "$work/shot.png".

for tool in Xvfb xdpyinfo xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (KVIRLAN_TEST_TOOLS=1 scripts/setup installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
stop_game() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
  game_pid=""
}
cleanup() {
  stop_game
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  local shot="${TMPDIR:-/tmp}/kvirlan-$name-failure.png"
  [ -f "$work/shot.png" ] && cp "$work/shot.png" "$shot" && echo "last screenshot: $shot"
  exit 1
}

# Polls a command every 0.1 s until it succeeds or the seconds run out.
wait_for() {
  local tries=$(($1 * 10))
  shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -le 0 ] && return 1
    sleep 0.1
  done
}

# The X server picks a free display and tells its number; the display
# counts only once a client has talked to it, and a server that cannot be
# reached is replaced by a new one. The server never resets: by default an
# X server starts itself over whenever its last client leaves (xdpyinfo
# here, a game stopped between two parts of a script), and a client that
# connects while it does so, which on a busy machine takes a while, is
# refused ("could not connect to display"). Every script that needs X takes
# it here, ctest one at a time (RESOURCE_LOCK x_server).
start_x_server() {
  : >"$work/display"
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
  xvfb_pid=$!
  wait_for 10 grep -q '[0-9]' "$work/display" || return 1
  export DISPLAY=":$(head -n1 "$work/display")"
  wait_for 5 xdpyinfo
}
for attempt in 1 2 3; do
  start_x_server && break
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  [ "$attempt" = 3 ] && fail "Xvfb did not start: $(cat "$work/xvfb.log")"
done
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
