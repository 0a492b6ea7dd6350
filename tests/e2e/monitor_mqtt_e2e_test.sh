#!/usr/bin/env bash
# kv512-monitor --mqtt on its own Xvfb display against the simulated counter
# and Debian's mosquitto, started here on 127.0.0.1 with a free port (never
# any other address): every reading the window takes (its --log is the
# record) reaches a subscriber in order, none lost and none twice, through a
# broker outage of a few seconds; the outage shows one error box and, once
# that is closed, the recovery one information box.
#
# Needs KV512_MONITOR and KV512_SIM: the paths of kv512-monitor and kv512-sim.
set -uo pipefail

: "${KV512_MONITOR:?path of kv512-monitor}" "${KV512_SIM:?path of kv512-sim}"
source "$(dirname "$0")/screen.sh"

# The broker keeps its sessions in a file and the subscriber has a lasting
# session, so what the broker took before it stopped still reaches it.
port=$(free_port)
cat >"$work/mosquitto.conf" <<EOF
user $(id -un)
persistence true
persistence_location $work/
autosave_interval 1
max_queued_messages 100000
listener $port 127.0.0.1
allow_anonymous true
EOF
start_broker "$work/mosquitto.conf" "$port"
mosquitto_sub -h 127.0.0.1 -p "$port" -q 1 -c -i kv512-monitor-e2e -t 'lab/m1/#' -v >"$work/sub.out" 2>/dev/null &
pids+=($!)
wait_for 10 bash -c "mosquitto_pub -h 127.0.0.1 -p $port -q 1 -t lab/m1/probe -m probe; grep -qx 'lab/m1/probe probe' '$work/sub.out'" ||
  { fail "mosquitto_sub did not subscribe"; finish; }

private_display
start_sim sim --frequency 12.5 --silence 100

log="$work/readings.csv"
start_x_monitor "$work/monitor.out" KV512_COM1="$device" -- --log "$log" --mqtt "mqtt://127.0.0.1:$port/lab/m1" ||
  { fail "the window did not appear"; finish; }
choose() { wait_for 10 windows_are 1 && open_menu_at 400 160 && xdotool key "$1"; } # the menu item with this accelerator
close_box() {
  local box
  box=$(xdotool search --onlyvisible --classname kv512-monitor | grep -v "^$window\$" | head -n 1)
  # The box is shown without waiting for it, so it may not have the focus.
  [ -n "$box" ] && xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Return
  wait_for 10 windows_are 1
}
published() { grep -c '^lab/m1/reading ' "$work/sub.out"; }
records() { echo $(($(wc -l <"$log" 2>/dev/null || echo 1) - 1)); }

choose o || fail "no menu to open the port"
grep -q 'libmosquitto\.so' "/proc/$monitor_pid/maps" && pass "the broker's client library loaded for --mqtt" ||
  fail "libmosquitto not mapped while publishing"
wait_for 30 bash -c "[ \$(grep -c '^lab/m1/reading ' '$work/sub.out') -ge 10 ]" || fail "fewer than 10 readings published"

# --- the broker goes away: one error box, readings go on being shown --------
stop_broker
at_stop=$(records)
if wait_for 30 windows_are 2; then pass "a box appears when the broker goes away"
else fail "no box after the broker went away: $(tail -n 3 "$work/monitor.out")"; fi
records_at_least() { [ "$(records)" -ge "$1" ]; }
wait_for 20 records_at_least $((at_stop + 10)) &&
  pass "readings go on while the broker is away ($(($(records) - at_stop)) more logged)" ||
  fail "the readings stopped with the broker"
windows_are 2 && pass "the outage is shown once" || fail "$(windows) windows during the outage"
close_box || fail "the error box did not close on Enter"

# --- the broker comes back: one information box, nothing lost ----------------
start_broker "$work/mosquitto.conf" "$port"
if wait_for 30 windows_are 2; then pass "a box appears when the broker is back"
else fail "no box after the broker came back: $(tail -n 3 "$work/monitor.out")"; fi
sleep 2
windows_are 2 && pass "the recovery is shown once" || fail "$(windows) windows after the recovery"
close_box || fail "the information box did not close on Enter"
wait_for 30 bash -c "[ \$(grep -c '^lab/m1/reading ' '$work/sub.out') -ge \$((\$(wc -l <'$log') - 1)) ]" ||
  fail "the waiting readings did not all arrive"

choose z || fail "no menu to close the port"
sleep 1
choose k || fail "no menu to end the program"
wait_for 15 bash -c "! kill -0 $monitor_pid 2>/dev/null" || fail "the program did not end after Koniec"
wait "$monitor_pid"
code=$?
[ $code -eq 0 ] || fail "exit code $code after Koniec"
wait_for 10 bash -c "grep -qx 'lab/m1/status offline' '$work/sub.out'" || fail "no \"offline\" after the end"

# Every reading the window took, as its log has it, published in order, each
# once: the times and displays of the log's lines against the JSON's.
tail -n +2 "$log" | awk -F, '{ split($0, q, "\""); print $1 " " q[2] }' >"$work/logged.txt"
sed -n 's/^lab\/m1\/reading //p' "$work/sub.out" |
  sed -E 's/.*"time_utc":"([^"]*)".*"display":"([^"]*)".*/\1 \2/' >"$work/published.txt"
n=$(wc -l <"$work/logged.txt")
if [ "$n" -ge 20 ] && cmp -s "$work/logged.txt" "$work/published.txt"; then
  pass "all $n readings the window took were published, in order, each once"
else
  fail "published is not logged ($n logged, $(wc -l <"$work/published.txt") published): $(diff "$work/logged.txt" "$work/published.txt" | head -n 5)"
fi
lost=$(grep -c "lost the connection to the MQTT broker" "$work/monitor.out")
back=$(grep -c "connected again to the MQTT broker" "$work/monitor.out")
[ "$lost" -eq 1 ] && [ "$back" -eq 1 ] && pass "standard error says the loss and the return once each" ||
  fail "standard error: $lost losses, $back returns: $(grep MQTT "$work/monitor.out")"

finish
