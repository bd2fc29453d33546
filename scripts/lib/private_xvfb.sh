# Sourced by the window scripts. start_private_xvfb FOLDER starts Xvfb on a
# display number the server finds free itself (-displayfd), so that suites
# running side by side never share a display or fight for one; it exports
# DISPLAY and adds the server's pid to the caller's `pids` array.
start_private_xvfb() {
  local folder=$1 number=""
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$folder/xvfb.display" >"$folder/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    number=$(cat "$folder/xvfb.display" 2>/dev/null || true)
    [[ -n $number ]] && break
    sleep 0.1
  done
  [[ -n $number ]] || { echo "Xvfb did not start:" >&2; cat "$folder/xvfb.log" >&2; return 1; }
  export DISPLAY=":$number"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
}
