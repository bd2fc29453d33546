# Sourced by the window scripts that need a window manager (openbox), after
# scripts/lib/window_test.sh and a display: starting the manager, starting the
# program in a home of its own, the program's window, keys as a user presses
# them, and a close followed to the program's end.

# start_openbox FOLDER: openbox on $DISPLAY with keys for what a user does
# with the mouse on a title bar (ctrl+alt+m maximises, ctrl+alt+q closes).
start_openbox() {
  cat >"$1/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="C-A-m"><action name="Maximize"/></keybind>
    <keybind key="C-A-q"><action name="Close"/></keybind>
  </keyboard>
</openbox_config>
XML
  HOME="$1" openbox --sm-disable --config-file "$1/openbox.xml" >"$1/openbox.log" 2>&1 &
  pids+=($!)
  # Openbox names its check window on the root once it manages the screen (its
  # key bindings are grabbed by then); a window mapped before would be left to itself.
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  until_true 60 wm_running || fail "openbox did not take the screen"
}

# The program checks for updates a few seconds after it starts: in a test it
# asks a closed port of this machine, never the release server.
printf '{"updater":"http://127.0.0.1:9"}' >"$work/endpoints.json"

# Starts the program in the home named $1 (kept across starts) with extra
# environment (or a command that runs the program, such as `taskset -c 0,1`);
# sets $started, and $run to the name of its log: each start has a log of its
# own (geometry, geometry-2, ...), so that what is waited for in it is never a
# line of an earlier start.
start() {
  local name=$1 n=1; shift
  local home="$work/$name"
  run=$name
  while [[ -e $work/$run.log ]]; do n=$((n + 1)); run=$name-$n; done
  mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
  env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" ZELMO_TEST_ENDPOINTS="$work/endpoints.json" ZELMO_TRACE_BRIDGE=1 "$@" "$binary" >"$work/$run.log" 2>&1 &
  started=$!
  pids+=($started)
}

# The window once the interface has made its first call.
window_of() {  # name, pid
  wait_for_line "$1" '^\[Bridge\] main: ' "$2"
  until_true 60 shown_window "$2" >/dev/null || fail "$1: no window of the program is on screen"
  shown_window "$2"
}
shown_window() { xdotool search --onlyvisible --pid "$1" --name '^Vantrel$' 2>/dev/null | head -1 | grep .; }

# A key for openbox, once the window is the active one: openbox's bindings act
# on the window with the focus, and a key pressed before it has the focus would
# go to no window (or to another).
active_window() { xdotool getactivewindow 2>/dev/null | grep -qx "$1"; }
keys() {  # window, keys
  timeout 30 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || timeout 30 xdotool windowfocus --sync "$1" || true
  until_true 30 active_window "$1" || fail "the window $1 did not become the active one (active: $(xdotool getactivewindow 2>&1))"
  note "keys $2 to window $1"
  xdotool key --clearmodifiers "$2"
}

# The program's answer to a close key: the close reached the window (the
# program says so) within SECONDS.
close_reached() {  # name, pid, seconds
  until_true "$3" grep -q '\[Window\] Close requested' "$work/$1.log" ||
    fail "$1: the close key reached no window in $3 s (the active window: $(xdotool getactivewindow 2>&1))"
}

exits_within() {  # pid, seconds -> status in $status
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
  status=0
  wait "$1" || status=$?
}

# Why a closed program is still running, from its log: the last step of the
# close it reached.
close_stage() {  # name
  local log="$work/$1.log"
  if ! grep -q '\[Window\] Close requested' "$log"; then echo "the close never reached the window"
  elif ! grep -q '\[Window\] The page answered the close request\|\[Window\] The page did not answer' "$log"; then echo "the close waited for the page's answer, which neither came nor was given up"
  elif ! grep -q '\[Shutdown\] The main loop has ended' "$log"; then echo "the page's answer came but the main loop did not end"
  else echo "the program hangs in its shutdown after: $(grep '\[Shutdown\]' "$log" | tail -n 1)"
  fi
}
