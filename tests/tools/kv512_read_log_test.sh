#!/usr/bin/env bash
# kv512-read --log on the simulated counter: every valid frame the counter
# sends is in the log exactly once, in order, with times that rise and lie
# within this script's own clock readings; `| head -1` ends within a second
# with exit 0 and a whole log.
set -u
read_bin=${KV512_READ:?path of kv512-read}
: "${KV512_SIM:?path of kv512-sim}"
source "$(dirname "$0")/../support/script_harness.sh"
source "$(dirname "$0")/../support/frames_sent.sh"
now_us() { date +%s%6N; }
header="time_utc,frequency_mhz,gate_ms,digits,prescaler,display,unit"

# --- every valid frame once, in order, timed: 20 readings from a counter
# that also sends frames with a wrong check byte, cut frames and noise. A
# noise byte comes half a silence (150 ms) before a frame; a reader held up
# longer than that by a busy machine sees the two run together, which it
# says ("run on after a frame without a pause"), and a simulator held up
# writes a character late enough to cut its frame, which it says too
# (tests/support/frames_sent.sh); a real line at this speed does neither.
# Only with that evidence is the run tried once more, and said so; a frame
# missing without it is a lost reading.
count=20
log_run() { # sets before, after; the simulator's record in sim.out
    start_sim sim --log --drift --silence 300 --bad-check 0.15 --cut 0.1 --noise 0.1 --seed 7
    before=$(now_us)
    timeout 60 "$read_bin" "$device" --log "$work/log.csv" --count "$count" >"$work/read.out" 2>"$work/read.err"
    read_status=$?
    after=$(now_us)
    kill "$sim_pid"
    # The counter's own record of what it sent, read back without times: the
    # valid frames become CSV lines, the rejected and cut ones are left out.
    sed -n 's/^frame: //p' "$work/sim.out" | "$read_bin" --hex --csv 2>/dev/null | tail -n +2 | cut -d, -f2- >"$work/sent.csv"
}
log_matches() { [ "$(head -n "$count" "$work/sent.csv")" = "$(tail -n +2 "$work/log.csv" | cut -d, -f2-)" ]; }
# The log against the frames sent up to its last reading, with the evidence
# for any difference: status 1 when all of it has evidence (frames_sent.sh).
log_evidence() {
    local last logged
    sent_frames "$work/sim.out" "$work/sent.all"
    last=$(tail -n 1 "$work/log.csv" | cut -d, -f2-)
    logged=$(($(wc -l <"$work/log.csv") - 1))
    # (A value may come twice: the last reading is at least the logged-th.)
    awk -F '\t' -v last="$last" -v n="$logged" '{ print } NR >= n && $1 == last { exit }' "$work/sent.all" \
        >"$work/sent.upto"
    compare_frames "$work/sent.upto" "$work/log.csv" "$(said_run_on "$work/read.err")"
}
log_run
if ! log_matches; then
    evidence=$(log_evidence)
    if [ $? -eq 1 ]; then
        retried "the logged run: the machine held the line up ($(head -n 1 <<<"$evidence"))"
        rm -f "$work/log.csv"
        log_run
    fi
fi
check "exit code after --count" 0 "$read_status"
check "log header" "$header" "$(head -n 1 "$work/log.csv")"
check "readings logged" "$count" "$(($(wc -l <"$work/log.csv") - 1))"
# The counter may start one more frame between the reader's end and the kill
# (a reader under AddressSanitizer takes a while to end): what the log must
# hold is the first $count valid frames sent, none skipped.
sent=$(wc -l <"$work/sent.csv")
if [ "$sent" -ge "$count" ]; then pass "valid frames sent while the log was kept: $sent"
else fail "the counter sent $sent valid frames, fewer than the $count logged"; fi
if log_matches; then
    pass "the log holds exactly the valid frames sent, in order"
elif evidence=$(log_evidence); [ $? -eq 1 ]; then
    pass "the log holds the valid frames sent, in order, but for frames the machine's load cut: $(head -n 1 <<<"$evidence")"
else
    check "the log holds exactly the valid frames sent, in order" "$(head -n "$count" "$work/sent.csv")" \
        "$(tail -n +2 "$work/log.csv" | cut -d, -f2-)"
    echo "  $(head -n 1 <<<"$evidence"); the reader said: $(tail -n 1 "$work/read.err")"
fi
check "readings printed" "$count" "$(wc -l <"$work/read.out")"
rejected=$(grep -c . <(sed -n 's/^frame: //p' "$work/sim.out")); rejected=$((rejected - count))
[ "$rejected" -gt 0 ] || fail "the counter sent no faulty frame to leave out"

# Times: microseconds since 1970, rising, within this script's readings.
prev=$before
line_no=1
while IFS=, read -r t _; do
    line_no=$((line_no + 1))
    us=$(date -u -d "${t%.*}Z" +%s)${t: -7:6}
    if ! [[ "$t" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z$ ]] ||
        [ "$us" -le "$prev" ] || [ "$us" -gt "$after" ]; then
        fail "log line $line_no: time $t not rising within the run ($before .. $after)"
    fi
    prev=$us
done < <(tail -n +2 "$work/log.csv")
echo "logged $count readings; the counter also sent $rejected frames that were left out"

# --- | head -1: the counter's next frame is 5 s away, so the reader must
# notice the gone output by itself.
start_sim sim2 --log --silence 5000
"$read_bin" "$device" --log "$work/head.csv" | { head -n 1 >"$work/head.out"; now_us >"$work/head.time"; }
status=${PIPESTATUS[0]}
ended=$(now_us)
check "exit code after head -1" 0 "$status"
check "one reading through head" 1 "$(wc -l <"$work/head.out")"
took=$(((ended - $(cat "$work/head.time")) / 1000))
[ "$took" -lt 1000 ] || fail "kv512-read ended ${took} ms after head -1, not within a second"
echo "kv512-read ended ${took} ms after head -1"
check "log after head -1: header and one whole line" 2 "$(wc -l <"$work/head.csv")"
check "the log ends with its line" "" "$(tail -c 1 "$work/head.csv" | tr -d '\n')"
kill "$sim_pid"

# --- bad combinations are usage errors
for args in "--csv --json" "--count 0" "--count x" "--count" "--log"; do
    "$read_bin" $args "$device" </dev/null >/dev/null 2>&1
    check "exit code for $args" 2 "$?"
done
"$read_bin" --log "$work" "$device" </dev/null >/dev/null 2>"$work/dir.err"
check "exit code for a log that is a folder" 1 "$?"
check "message for a log that is a folder" "kv512-read: cannot open log $work: it is not a regular file" \
    "$(cat "$work/dir.err")"

finish
