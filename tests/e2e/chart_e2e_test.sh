#!/usr/bin/env bash
# The trend and stability window on its own Xvfb display, against the
# simulated counter with white frequency noise and aging, at its fastest
# rate: opened from the menu, once its own figures (copied to the clipboard)
# pin the drift and the slope of sigma(tau) down, the drift it shows agrees
# with the simulator's aging within its standard error and sigma(tau) falls
# as tau^-1/2 at short tau, also seen in a screenshot; meanwhile the display
# shows each new reading and every reading taken in reaches the window.
#
# Needs KV512_MONITOR, KV512_SIM and KV512_READ: the paths of kv512-monitor, kv512-sim and
# kv512-read (which turns the counter's record of its frames into CSV).
# SHOT_DIR, when set, keeps the screenshot there.
set -uo pipefail

: "${KV512_MONITOR:?path of kv512-monitor}" "${KV512_SIM:?path of kv512-sim}" "${KV512_READ:?path of kv512-read}"
source "$(dirname "$0")/screen.sh"
source "$(dirname "$0")/../support/frames_sent.sh"
read_bin=$KV512_READ
failed() { fail "$@"; }

# Readings at the simulator's fastest rate (the frame, then 50 ms of
# silence: about three a second) until the window's figures are precise
# enough for the checks below: some 70 readings, 25 s, on a quiet machine.
limit=200   # seconds at most, however many frames a busy machine loses
aging=5000  # ppm a day: 5e-3 a day
white=1e-6

private_display 1280x1024x24
export XDG_CONFIG_HOME="$work/config"

start_sim sim --log --white-fm "$white" --aging "$aging" --silence 50 --seed 11

log="$work/readings.csv"
start_x_monitor "$work/monitor.out" KV512_COM1="$device" -- --log "$log" || { fail "the window did not appear"; finish; }
win_x=202 win_y=129
visible_windows() { xdotool search --onlyvisible --classname kv512-monitor 2>/dev/null | sort; }
choose() { # the menu item with this accelerator
  local before
  before=$(visible_windows)
  xdotool mousemove 400 160 click 3
  wait_for 10 bash -c "[ \"\$(xdotool search --onlyvisible --classname kv512-monitor 2>/dev/null | sort)\" != '$before' ]" || return 1
  sleep 0.3
  xdotool key "$1"
}
frames_sent() { grep -c '^frame: ' "$work/sim.out"; }
records() { echo $(($(wc -l <"$log" 2>/dev/null || echo 1) - 1)); }

wait_for 10 display_shows "0.000000" || failed "the start reading is not shown"
choose o || failed "no menu to open the port"
wait_for 20 bash -c "[ \$(wc -l <'$log' 2>/dev/null || echo 0) -ge 2 ]" || failed "no reading after opening"
choose w || failed "no menu to open the chart window"
chart_window() { chart=$(xdotool search --onlyvisible --name '^Wykres' 2>/dev/null | head -n 1); [ -n "$chart" ]; }
wait_for 20 chart_window || { failed "the chart window did not appear: $(cat "$work/monitor.out")"; finish; }
pass "the chart window opened from the menu"

# The window's figures, as its "Kopiuj liczby" button copies them (Alt+K).
copy_figures() {
  echo -n | xclip -selection clipboard
  xdotool windowfocus --sync "$chart" 2>/dev/null || xdotool windowfocus "$chart"
  sleep 0.3
  xdotool key alt+k
  wait_for 10 bash -c "xclip -o -selection clipboard 2>/dev/null | grep -q '^Odczyty: '" || return 1
  xclip -o -selection clipboard >"$work/figures.txt" 2>/dev/null
  awk -F'\t' '/^tau \[s\]/ { table = 1; next } table && NF == 7' "$work/figures.txt" >"$work/table.tsv"
}
figure() { sed -n "s/^$1: //p" "$work/figures.txt"; }
# The slope of sigma(tau) from tau0 to 4 tau0 and its uncertainty, from the
# intervals shown: "slope error".
slope_of_table() {
  awk -F'\t' 'NR == 1 { s1 = $2; d1 = ($4 - $3) / 2 / $2 } NR == 3 { s4 = $2; d4 = ($4 - $3) / 2 / $2 }
      END { if (NR < 3) exit 1; printf "%.4f %.4f\n", log(s4 / s1) / log(4), sqrt(d1 * d1 + d4 * d4) / log(4) }' "$work/table.tsv"
}
# The drift shown, "+5031 ± 350 ppm/dobę", as "drift error" in fractions a day.
drift_of_figures() {
  local value error unit scale
  read -r value _ error unit <<<"$(figure Dryft)"
  scale=$(case "$unit" in ppm/*) echo 1e-6 ;; ppb/*) echo 1e-9 ;; ppt/*) echo 1e-12 ;; *) return 1 ;; esac)
  awk -v v="$value" -v e="$error" -v s="$scale" 'BEGIN { printf "%.6g %.6g\n", v * s, e * s }'
}
# Precise enough: the drift's error under a quarter of the aging and the
# slope's under 0.2, so that the checks below (a third, 0.25) can tell.
precise_enough() {
  local drift drift_error slope slope_error
  read -r drift drift_error < <(drift_of_figures) || return 1
  read -r slope slope_error < <(slope_of_table) || return 1
  awk -v d="$drift_error" -v a="$aging" -v e="$slope_error" 'BEGIN { exit !(d > 0 && d < a * 1e-6 / 4 && e > 0 && e < 0.2) }'
}

# While the readings come: at each look the display shows one of the
# readings logged around it (the intake logs, then shows, then adds to the
# run). A busy machine loses frames, and the stability uses the longest
# stretch without a gap: readings go on until the figures are precise enough.
logged_between() { sed -n "$(($1 + 1)),$(($2 + 1))p" "$log" | cut -d '"' -f 2; }
looks=0 good=0 enough=0
started=$SECONDS last_copy=0
while ((SECONDS - started < limit)); do
  first=$(records)
  if shown=$(display_text); then
    last=$(records)
    looks=$((looks + 1))
    if logged_between "$first" "$last" | grep -qxF -- "$shown"; then good=$((good + 1))
    else failed "the display shows '$shown', the readings taken meanwhile: $(logged_between "$first" "$last" | tr '\n' '|')"; fi
  fi
  if [ "$(records)" -ge 50 ] && ((SECONDS - last_copy >= 3)); then
    last_copy=$SECONDS
    copy_figures && precise_enough && [ $looks -ge 10 ] && { enough=1; break; }
  fi
  sleep 0.5
done
[ $enough -eq 1 ] && echo "info  precise enough after $((SECONDS - started)) s, $(records) readings" ||
  echo "info  not precise enough after $limit s, $(records) readings: checking what there is"
if [ $looks -ge 10 ] && [ $good -eq $looks ]; then pass "the display showed the newest reading at each of $looks looks"
else failed "the display showed the newest reading at $good of $looks looks (10 at least)"; fi

choose z || failed "no menu to close the port"
sleep 2  # the stability of the last readings: recomputed at most once a second
copy_figures || failed "nothing copied"
sed 's/^/      /' "$work/figures.txt"
import -window root "$work/shot.png"
[ -n "${SHOT_DIR:-}" ] && cp "$work/shot.png" "$SHOT_DIR/chart_e2e.png"

taken=$(records)
check "readings in the window = readings taken in" "$taken" "$(figure Odczyty)"
# (Framing by silence: on a busy machine a frame can be lost before it is
# read; the benchmark compares the display's latency with the window open.)
echo "info  $taken of the $(frames_sent) frames sent were taken in"

# The drift against the simulator's 5e-3 a day.
read -r drift error < <(drift_of_figures) || drift=nan
if awk -v d="$drift" -v u="$error" -v a="$aging" 'BEGIN {
      want = a * 1e-6
      exit !(u > 0 && u < want / 3 && (d - want) <= 3 * u && (want - d) <= 3 * u) }'; then
  pass "drift $(figure Dryft) agrees with the simulator's $aging ppm/dobę"
else
  failed "drift '$(figure Dryft)' against the simulator's $aging ppm/dobę"
fi

# sigma(tau) at tau0 and 4 tau0: slope -1/2 within the intervals shown.
if [ "$(wc -l <"$work/table.tsv")" -ge 3 ]; then
  read -r slope error < <(slope_of_table)
  if awk -v s="$slope" -v e="$error" 'BEGIN { exit !(e > 0 && e < 0.25 && s + 0.5 <= 3 * e && -0.5 - s <= 3 * e) }'; then
    pass "sigma(tau) slope $slope ± $error at short tau: white frequency noise"
  else
    failed "sigma(tau) slope $slope ± $error is not -1/2"
  fi
  read -r level low high < <(head -n 1 "$work/table.tsv" | cut -f 2-4)
  awk -v l="$level" -v lo="$low" -v hi="$high" -v w="$white" 'BEGIN { e = (hi - lo) / 2; exit !(e > 0 && w - l <= 3 * e && l - w <= 3 * e) }' &&
    pass "OADEV at tau0 is $level ($low .. $high): the simulator's white noise $white" ||
    failed "OADEV at tau0 is $level ($low .. $high), not the simulator's $white"
else
  failed "no stability table in the copied figures"
fi

# The screenshot shows both charts: the readings' trace and drift line, and
# the OADEV and MDEV markers.
geometry=$(xdotool getwindowgeometry "$chart" | awk '/Position/ { split($2, p, ","); x = p[1]; y = p[2] } /Geometry/ { print $2 "+" x "+" y }')
colours=$(convert "$work/shot.png" -crop "${geometry/x/x}" +repage -depth 8 txt:- 2>/dev/null | awk '{ print $3 }' | sort | uniq -c)
for want in "#1446AA trace and OADEV" "#00963C drift line" "#D25A00 MDEV"; do
  colour=${want%% *}
  n=$(awk -v c="$colour" '$2 == c { print $1 }' <<<"$colours")
  [ "${n:-0}" -gt 40 ] && pass "the screenshot shows the ${want#* } ($n pixels)" || failed "no ${want#* } in the screenshot (${n:-0} pixels)"
done

# A reading the counter never sent spoils every figure. Only a machine that
# holds the line up makes one: pieces of two frames cut by a late character
# run together and may pass the check byte (1 in 256). Then the whole test
# runs once more, and says so.
if [ "$failures" -gt 0 ] && [ -z "${CHART_E2E_AGAIN:-}" ]; then
  sent_frames "$work/sim.out" "$work/sent"
  stray=$(compare_frames "$work/sent" "$log" 0 1 | tail -n 1 | cut -d ' ' -f 2)
  if [ "${stray:-0}" -gt 0 ]; then
    retried "the chart: $stray reading(s) in the log the counter never sent (frames cut by the machine's load and run together)"
    harness_cleanup
    trap - EXIT
    CHART_E2E_AGAIN=1 exec bash "$0" "$@"
  fi
fi
finish
