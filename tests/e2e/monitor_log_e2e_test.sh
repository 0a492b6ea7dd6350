#!/usr/bin/env bash
# kv512-monitor --log on its own Xvfb display against the simulated counter:
# readings appear in the log as they appear on screen, the frames the
# counter sent, once each and in order, with rising times within the run.
#
# Needs MONITOR, SIM and READ: the paths of kv512-monitor, kv512-sim and
# kv512-read (which turns the counter's own record of its frames into CSV).
set -uo pipefail

: "${MONITOR:?path of kv512-monitor}" "${SIM:?path of kv512-sim}" "${READ:?path of kv512-read}"

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
  done
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }

source "$(dirname "$0")/screen.sh"
source "$(dirname "$0")/../../scripts/lib/xvfb.sh"

xvfb_start || exit 1

"$SIM" --log --drift --frequency 7.3 --silence 250 >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
wait_for 20 test -s "$work/sim.out" || { echo "kv512-sim did not start"; cat "$work/sim.err"; exit 1; }
device=$(head -n 1 "$work/sim.out")

log="$work/readings.csv"
before=$(date +%s%6N)
KV512_COM1="$device" "$MONITOR" --log "$log" >"$work/monitor.out" 2>&1 &
monitor_pid=$!
pids+=($monitor_pid)

find_window() { window=$(xdotool search --onlyvisible --classname kv512-monitor 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_for 30 find_window || { echo "the window did not appear"; cat "$work/monitor.out"; exit 1; }
win_x=202 win_y=129
menu_visible() { xdotool search --onlyvisible --classname kv512-monitor 2>/dev/null | grep -qv "^$window\$"; }
choose() { # the menu item with this accelerator
  wait_for 10 bash -c "! xdotool search --onlyvisible --classname kv512-monitor | grep -qv '^$window\$'"
  xdotool mousemove 400 160 click 3
  wait_for 10 menu_visible || return 1
  sleep 0.3
  xdotool key "$1"
}
records() { echo $(($(wc -l <"$log") - 1)); }
logged_display() { tail -n "$1" "$log" | cut -d '"' -f 2; }

wait_for 10 display_shows "0.000000" || fail "the start reading is not shown"
choose o || fail "no menu to open the port"
wait_for 20 bash -c "[ \$(wc -l <'$log' 2>/dev/null || echo 0) -ge 2 ]" || fail "no reading logged after opening"

# What the screen shows is already in the log (the intake logs, then shows):
# the newest line when the screen was read, or one that came while it was.
logged_between() { sed -n "$(($1 + 1)),$(($2 + 1))p" "$log" | cut -d '"' -f 2; }
seen=0
for _ in $(seq 12); do
  first=$(records)
  shown=$(display_text) || continue
  last=$(records)
  if logged_between "$first" "$last" | grep -qxF -- "$shown"; then seen=$((seen + 1))
  else fail "the screen shows '$shown', the log's lines $first..$last: $(logged_between "$first" "$last" | tr '\n' '|')"; fi
  sleep 0.3
done
[ $seen -eq 12 ] && pass "the screen's reading was in the log at each of 12 looks"

wait_for 30 bash -c "[ \$(wc -l <'$log') -ge 13 ]" || fail "fewer than 12 readings logged"
choose z || fail "no menu to close the port"
sleep 0.5
shown=$(display_text)
if [ "$shown" = "$(logged_display 1)" ]; then pass "after closing, the screen shows the log's last reading '$shown'"
else fail "after closing the screen shows '$shown', the log's last reading is '$(logged_display 1)'"; fi

choose k || fail "no menu to end the program"
wait_for 10 bash -c "! kill -0 $monitor_pid 2>/dev/null" || fail "the program did not end after Koniec"
wait "$monitor_pid"
code=$?
after=$(date +%s%6N)
[ $code -eq 0 ] || fail "exit code $code after Koniec"

# The log holds frames the counter sent, each once, in order, nothing else.
# (Framing by silence: on a busy machine a frame can be lost before it is
# read, when the window's thread is held up; kv512-read's test on the
# simulator asks for every frame.)
sed -n 's/^frame: //p' "$work/sim.out" | "$READ" --hex --csv 2>/dev/null | tail -n +2 | cut -d, -f2- >"$work/sent.csv"
tail -n +2 "$log" | cut -d, -f2- >"$work/logged.csv"
n=$(wc -l <"$work/logged.csv")
sent=$(wc -l <"$work/sent.csv")
if [ "$(diff "$work/sent.csv" "$work/logged.csv" | grep -c '^>')" -eq 0 ] && [ "$n" -ge 12 ]; then
  pass "the log holds $n of the $sent valid frames the counter sent, in order, none twice, nothing else"
else
  fail "the log is not the frames sent: $(diff "$work/sent.csv" "$work/logged.csv" | head -n 5)"
fi

prev=$before
bad=0
while IFS=, read -r t _; do
  us=$(date -u -d "${t%.*}Z" +%s)${t: -7:6}
  { [ "$us" -gt "$prev" ] && [ "$us" -le "$after" ]; } || bad=$((bad + 1))
  prev=$us
done < <(tail -n +2 "$log")
[ $bad -eq 0 ] && pass "times rise and lie within the run" || fail "$bad times out of order or outside the run"
[ "$(head -n 1 "$log")" = "time_utc,frequency_mhz,gate_ms,digits,prescaler,display,unit" ] || fail "the header: $(head -n 1 "$log")"

echo "$failures failure(s)"
[ $failures -eq 0 ]
