# Sourced by the window scripts, after scripts/lib/window_test.sh.
# start_private_xvfb FOLDER starts Xvfb on a display number the server finds
# free itself (-displayfd), so that suites running side by side never share a
# display or fight for one; it exports DISPLAY and adds the server's pid to the
# caller's `pids` array. On a busy machine with many displays taken the server
# tries one number after another, which takes its time.
#
# -noreset: by default the server resets itself whenever its last client
# leaves, and drops every connection that is still being set up at that
# moment. The tests poll the screen with short-lived clients (xdpyinfo,
# xdotool every 0.2 s) while the program opens the display, so a poll that
# ends just as the program connects made the server hang up on the program,
# whose gtk_init_check then failed with the server alive and answering.
start_private_xvfb() {
  local folder=$1 number="" server
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$folder/xvfb.display" >"$folder/xvfb.log" 2>&1 &
  server=$!
  pids+=($server)
  display_named() {
    kill -0 "$server" 2>/dev/null || fail "Xvfb ended before it named its display"
    number=$(cat "$folder/xvfb.display" 2>/dev/null || true)
    [[ -n $number ]]
  }
  until_true 120 display_named || fail "Xvfb named no display in 120 s"
  export DISPLAY=":$number"
  until_true 60 xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer in 60 s"
}
