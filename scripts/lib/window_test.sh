# Sourced first by the window scripts, once `test_name` is set: the run in a
# session bus of its own, its folder `work` and the `pids` it started (ended
# and removed at the exit), waiting against a clock, the run's own notes and
# the failure report.
#
# A busy machine (the suites side by side) makes every step several times
# slower than on an idle one, so the waits here count seconds, not tries, and
# their deadlines are only guards against a hang: each ends as soon as what it
# waits for is there.

# One session bus for the whole run, as a desktop session has. Before anything
# is started: the exec would leave it behind.
if [[ -z ${ZELMO_IN_DBUS:-} ]]; then
  ZELMO_IN_DBUS=1 exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
pids=()
# The web view's helper processes may still be writing their caches for a moment
# after the program has ended, so the folder is removed again until it is gone.
cleanup() {
  trap - ERR
  kill "${pids[@]}" 2>/dev/null || true
  wait "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 20); do rm -rf "$work" 2>/dev/null && return 0; sleep 0.25; done
  rm -rf "$work" || true
}
trap cleanup EXIT

# until_true SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds;
# fails once SECONDS have gone by.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# note TEXT: what the test does, with the time, in $work/test.log beside the
# program's logs, so a failure report tells what the test did when.
note() { printf '%s %s\n' "$(date +%H:%M:%S.%3N)" "$*" >>"$work/test.log"; }

# fail REASON: every log of the run (the end of each, without the player's
# polling, which is most of it), then the reason as the very last line, where
# a shortened CI output still shows it. In a subshell (a $(...) asking for a
# window) the reason is left for the script, whose failed assignment reports it.
fail() {
  local log
  if ((BASH_SUBSHELL > 0)); then
    printf '%s\n' "$*" >"$work/failure.reason"
    exit 1
  fi
  note "failed: $*"
  for log in "$work"/*.log; do
    [[ -s $log ]] || continue
    echo "--- $log ($(wc -l <"$log") lines; the last 80 without the player's polling)"
    grep -v 'mpv_get_property\|is_fullscreen' "$log" | tail -n 80
  done >&2
  # ZELMO_WINDOW_SHOTS, a folder: the run's logs (the program's own among them) and shots are kept there.
  if [[ -n ${ZELMO_WINDOW_SHOTS:-} ]]; then
    find "$work" \( -name '*.log' -o -name '*.png' \) -exec cp {} "$ZELMO_WINDOW_SHOTS/" \; 2>/dev/null || true
  fi
  echo "$test_name FAILED: $*" >&2
  exit 1
}

# A command that fails outside a condition ends the script (set -e): the
# report says which one, rather than the run stopping without a word.
failed_command() {  # status, line, command
  [[ -s $work/failure.reason ]] && fail "$(cat "$work/failure.reason")"
  fail "line $2: \`$3\` failed with status $1"
}
set -o errtrace
trap 'failed_command "$?" "$LINENO" "$BASH_COMMAND"' ERR

# wait_for_line LOG PATTERN PID [SECONDS]: until $work/LOG.log has a line
# matching PATTERN; fails when the program PID ends first or after SECONDS
# (120 by default).
wait_for_line() {
  local deadline=$((SECONDS + ${4:-120}))
  until grep -qs "$2" "$work/$1.log"; do
    kill -0 "$3" 2>/dev/null || fail "$1: the program exited before a line matching '$2'"
    ((SECONDS < deadline)) || fail "$1: no line matching '$2' in ${4:-120} s"
    sleep 0.2
  done
}

# Whether the X server still answers: a program that cannot open the display
# has lost its server, or never had one.
display_answers() {
  if xdpyinfo >/dev/null 2>&1; then echo "the display $DISPLAY answers"; else echo "the display $DISPLAY does not answer"; fi
}

# The windows titled Vantrel on screen. The program shows its window as it
# sets up, while the page loads; on a busy machine the map reaches the X server
# after the page's first call.
visible_windows() { xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null || true; }
one_window() { [[ $(wc -w <<<"$(visible_windows)") -eq 1 ]]; }

# window_of_program PID [SECONDS]: sets `window` to the one window on screen
# once the program PID shows it; fails when the program ends first or after
# SECONDS (180 by default: a start on a busy machine).
window_of_program() {
  local deadline=$((SECONDS + ${2:-180}))
  # The window is the one that was counted: a second search could find none (a
  # search that fails, or the window unmapped for a moment), and an empty id
  # would have xwininfo wait for a click that never comes.
  until window=$(visible_windows); [[ $(wc -w <<<"$window") -eq 1 ]]; do
    kill -0 "$1" 2>/dev/null || fail "the program exited before it showed its window ($(display_answers))"
    ((SECONDS < deadline)) || fail "expected one window titled Vantrel in ${2:-180} s, found: $(xargs <<<"$window")"
    sleep 0.2
  done
}
