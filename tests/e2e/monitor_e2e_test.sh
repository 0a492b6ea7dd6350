#!/usr/bin/env bash
# Drives the real kv512-monitor window on its own Xvfb display against the
# simulated counter on a pseudo-terminal, with xdotool for the mouse and
# keyboard and ImageMagick for reading the screen back.
#
# Needs KV512_MONITOR, KV512_SIM and KV512_PIXEL_WATCH: the paths of
# kv512-monitor, kv512-sim and tests/support's x_pixel_watch.
set -uo pipefail

: "${KV512_MONITOR:?path of kv512-monitor}" "${KV512_SIM:?path of kv512-sim}" "${KV512_PIXEL_WATCH:?path of x_pixel_watch}"
source "$(dirname "$0")/screen.sh"

private_display

# --- the simulated counter: 12.5 MHz, gate code 3 (1000 ms), prescaler 1
start_sim sim --silence 400
start_x_monitor "$work/monitor.out" KV512_COM1="$device" KV512_COM2="$work/no-such-device" ||
  { fail "the window did not appear"; finish; }

# Loaded only when used: the broker's client library and OpenSSL (--mqtt),
# Qt Svg (a chart saved as SVG).
maps=$(cat "/proc/$monitor_pid/maps" 2>/dev/null)
if grep -q 'libQt6Widgets' <<<"$maps"; then
  mapped=$(grep -oE 'lib(mosquitto|ssl|crypto|Qt6Svg)\.so[.0-9]*' <<<"$maps" | sort -u | tr '\n' ' ')
  check "libraries mapped before they are used" "" "$mapped"
else
  fail "the monitor's mappings could not be read (/proc/$monitor_pid/maps)"
fi

geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "${X},${Y} ${WIDTH}x${HEIGHT}"
}


# --- 1. position and size
win_x=202 win_y=129
if [ "$(geometry)" = "202,129 445x111" ]; then pass "window at (202,129), 445 x 111"
else fail "window geometry is $(geometry), not 202,129 445x111"; fi

# The closed lamp's grey is the style's; take it from the start.
is_grey() { [ ${#1} -eq 7 ] && [ "${1:1:2}" = "${1:3:2}" ] && [ "${1:1:2}" = "${1:5:2}" ] && [ "$1" != "#000000" ]; }
wait_for 10 display_shows "0.000000"
grey=$(read_pixels 16,92)
if display_shows "0.000000" && is_grey "$grey"; then pass "start reading 0.000000, lamp grey ($grey)"
else fail "start state: strokes $(read_pixels $(stroke_points)), lamp $(read_pixels 16,92)"; fi

# --- 2. right-click, accelerator "o": the port opens, the lamp turns green
open_menu_at 400 160 || fail "right-click shows no menu"
xdotool key o
if wait_for 10 lamp_is "#008000" "#00FF00"; then pass "right-click + o opens the port: lamp green"
else fail "lamp after opening: $(read_pixels 16,92)"; fi

# --- 3. a frame from the simulator lights the expected segments
if wait_for 20 display_shows " 12.5000"; then pass "frame from the counter shows 12.5000"
else fail "display after frames: $(read_pixels $(stroke_points))"; fi
# The flash lasts 50 ms: watched pixel by pixel, not by screenshots; 10 s
# see several frames.
if seen=$("$KV512_PIXEL_WATCH" $((win_x + 16)) $((win_y + 92)) 10 "#00FF00"); then
  pass "lamp flashes bright green at a frame"
else
  fail "no bright green flash seen in 10 s, only $seen"
fi

# --- 4. the buttons send "P" and "B"
xdotool mousemove $((win_x + 288 + 64)) $((win_y + 80 + 12)) click 1
if wait_for 10 grep -q "command: P" "$work/sim.err"; then pass "PRESCALER sends P"
else fail "the counter got no P: $(cat "$work/sim.err")"; fi
xdotool mousemove $((win_x + 144 + 64)) $((win_y + 80 + 12)) click 1
if wait_for 10 grep -q "command: B" "$work/sim.err"; then pass "BRAMKA sends B"
else fail "the counter got no B: $(cat "$work/sim.err")"; fi

# --- 5. the context-menu key, accelerator "z": the port closes, the lamp turns grey
xdotool mousemove 250 140
xdotool key Menu
if wait_for 10 menu_visible; then pass "context-menu key shows the menu"; else fail "context-menu key shows no menu"; fi
xdotool key z
if wait_for 10 lamp_is "$grey"; then pass "closing turns the lamp grey"
else fail "lamp after closing: $(read_pixels 16,92)"; fi
sleep 0.3
lamp_is "$grey" || fail "lamp not grey 0.3 s after closing: $(read_pixels 16,92)"

# --- 6. COM2 maps to a missing device: the message box, nothing else changes
open_menu_at 400 160 && xdotool key m
open_menu_at 400 160 && xdotool key o
if wait_for 10 xdotool search --onlyvisible --name "Błąd portu szeregowego" >/dev/null 2>&1; then
  pass "opening a missing device shows the message box"
else
  fail "no message box for the missing device"
fi
xdotool key Return
wait_for 10 bash -c "! xdotool search --onlyvisible --name 'Błąd portu szeregowego' >/dev/null 2>&1" ||
  fail "the message box did not close on Enter"
lamp_is "$grey" && pass "lamp stays grey after the failed opening" || fail "lamp after failed opening: $(read_pixels 16,92)"

# --- 7. a left-button drag on the display moves the window by the mouse's movement
xdotool mousemove 260 150 mousedown 1
sleep 0.2
for step in 10 20 30 40 50; do xdotool mousemove $((260 + step * 3)) $((150 + step)); sleep 0.05; done
xdotool mouseup 1
if wait_for 10 test "$(geometry)" = "352,179 445x111"; then pass "drag by (150,50) moves the window to (352,179)"
else fail "after the drag the window is at $(geometry), not 352,179"; fi
win_x=352 win_y=179
if display_shows "0.000000" || display_shows " 12.5000"; then :; fi
if [ "$(read_pixels 16,92)" = "$grey" ]; then pass "window content moved along"
else fail "lamp not found at its new place: $(read_pixels 16,92)"; fi

# --- 8. "Koniec" ends the program with exit code 0
open_menu_at 500 200 && xdotool key k
if wait_for 10 ended "$monitor_pid"; then
  wait "$monitor_pid"; code=$?
  [ $code -eq 0 ] && pass "Koniec ends the program with code 0" || fail "exit code $code after Koniec"
else
  fail "the program did not end after Koniec"
fi

finish
