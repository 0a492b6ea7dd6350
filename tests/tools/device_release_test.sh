#!/usr/bin/env bash
# As a user other than root (root passes the kernel's exclusive-use check,
# so only an ordinary user meets these faults):
# - a holder of the simulated counter's device killed with SIGKILL leaves
#   the device free for the next program;
# - a device this user may not open is refused with the owning group and
#   the remedy.
# Run as root, the test makes the user kv512-test (and the group
# kv512-serial) itself; run as anyone else, it runs as that user.
set -u
read_bin=${KV512_READ:?path of kv512-read}
sim_bin=${KV512_SIM:?path of kv512-sim}
user=kv512-test
group=kv512-serial

if [ "$(id -u)" -eq 0 ]; then
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user" || exit 1
    getent group "$group" >/dev/null || groupadd --system "$group" || exit 1
    # An array, not a function: a function run with & would be a subshell,
    # and $! its pid rather than the program's.
    as_user=(setpriv --reuid="$user" --regid="$user" --init-groups --)
else
    as_user=()
    user=$(id -un)
fi
for bin in "$read_bin" "$sim_bin"; do
    "${as_user[@]}" test -x "$bin" || { echo "SKIP $user cannot run $bin"; exit 77; }
done

work=$(mktemp -d)
chmod 777 "$work"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail=0
check() { # name expected actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: [%s]\n  actual:   [%s]\n' "$1" "$2" "$3"
        fail=1
    fi
}
wait_for_lines() { # file count: up to 20 s
    for _ in $(seq 200); do
        [ "$(wc -l <"$1" 2>/dev/null || echo 0)" -ge "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

# The simulated counter, run by the user: the pseudo-terminal is theirs.
"${as_user[@]}" "$sim_bin" --gate 0 >"$work/sim.out" 2>/dev/null &
pids+=($!)
wait_for_lines "$work/sim.out" 1 || { echo "FAIL the simulator did not start"; exit 1; }
device=$(head -n 1 "$work/sim.out")

for round in 1 2 3; do
    "${as_user[@]}" "$read_bin" "$device" >"$work/read$round.out" 2>"$work/read$round.err" &
    reader=$!
    pids+=($reader)
    if ! wait_for_lines "$work/read$round.out" 1; then
        echo "FAIL round $round: no reading after the last holder was killed: $(cat "$work/read$round.err")"
        fail=1
        break
    fi
    # The holder dies without a chance to tidy up.
    kill -KILL "$reader"
    wait "$reader" 2>/dev/null
done
check "reading after a killed holder" "  12.500 MHz  1/1  B: 0.1 sek" "$(head -n 1 "$work/read3.out" 2>/dev/null)"

# While a holder lives, the device stays its own.
"${as_user[@]}" "$read_bin" "$device" >"$work/holder.out" 2>&1 &
pids+=($!)
wait_for_lines "$work/holder.out" 1
"${as_user[@]}" "$read_bin" "$device" >/dev/null 2>"$work/busy.err"
check "exit code for a held device" 1 "$?"
check "held device message" "kv512-read: cannot open $device: it is in use by another program" "$(cat "$work/busy.err")"

# A device of a group the user is not in: the group and the remedy are named.
if [ "$(id -u)" -eq 0 ]; then
    "$sim_bin" >"$work/sim2.out" 2>/dev/null &
    pids+=($!)
    wait_for_lines "$work/sim2.out" 1
    locked=$(head -n 1 "$work/sim2.out")
    chgrp "$group" "$locked" && chmod 660 "$locked"
    "${as_user[@]}" "$read_bin" "$locked" >/dev/null 2>"$work/denied.err"
    check "exit code for a refused device" 1 "$?"
    check "refused device message" \
        "kv512-read: cannot open $locked: permission denied; the device belongs to the group $group: join that group (sudo usermod -aG $group \$USER), then log in again" \
        "$(cat "$work/denied.err")"
fi

exit $fail
