#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# panelhost.exe view under Wine on an X server of its own, with the real mouse (xdotool): the
# window at --position, a drag on the first throttle lever moves it (in the JSON state of
# --control and on the screen), a smaller window fits the panel and takes drags at its scale, a
# click on the flight director switch is heard through DirectSound, the window menu of a right
# click shows the hidden throttle window, a change of the panel file is taken up, closing a window
# hides it and closing the last ends the viewer well; --fullscreen fills the screen, and Ctrl-C
# ends the viewer with the exit code of a stopped command.
# Usage: view_test.sh PANELHOST_EXE PANEL_CFG WORK_FOLDER
# Its Wine prefix is its own: a Wine server never serves both headless and display runs.
set -euo pipefail
host=$1
panel=$2
work=$3
mkdir -p "$work"
cd "$work"
rm -rf view.out view.err control shot-*.png panel
# A copy of the panel, which the test changes while the viewer shows it.
mkdir panel
cp "$(dirname "$panel")"/* panel/
panel=panel/$(basename "$panel")

fail() {
  echo "view_test: $*" >&2
  for file in view.out view.err; do [ -f "$file" ] && { echo "--- $file" >&2; tail -c 2000 "$file" >&2; }; done
  exit 1
}

# Waits, with a generous guard against a hang only, until the command succeeds.
await() {
  local what=$1
  shift
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  fail "timed out waiting for $what"
}

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${WINEPREFIX:-}" ] && sh -c "wineserver -k; wineserver -w" >/dev/null 2>&1 </dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

: >display
Xvfb -screen 0 1280x800x24 -nolisten tcp -displayfd 3 3>display >xvfb.log 2>&1 </dev/null &
xvfb=$!
await "the X server" test -s display
export DISPLAY=:$(cat display)
export WINEPREFIX=$work/prefix HOME=$work/home WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
mkdir -p "$HOME"
printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
if [ ! -f "$WINEPREFIX/system.reg" ]; then wineboot -i >wine.log 2>&1 </dev/null || fail "wineboot failed"; fi
wineserver -p >>wine.log 2>&1 </dev/null &
# Windows drawn by Wine itself, not left to a window manager (there is none).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>wine.log 2>&1 </dev/null
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>wine.log 2>&1 </dev/null

mkfifo control
sleep 3600 >control 2>/dev/null </dev/null &
pids+=($!)
wine "$host" view "$panel" --control --position 30,20 <control >view.out 2>view.err &
view=$!
pids+=($view)
await "the viewer's ready line" grep -q '^ready' view.out
window=$(xdotool search --name '^Main Panel$' | head -1)
[ -n "$window" ] || fail "no X window named Main Panel"
await "the window on the screen" sh -c "xwininfo -id $window | grep -q IsViewable"

ask() {  # a control command; its answer is the next line of view.out
  local before
  before=$(wc -l <view.out)
  echo "$1" >control
  await "an answer to $1" sh -c "[ \$(wc -l <view.out) -gt $before ]"
  tail -n +$((before + 1)) view.out
}
lever() { ask state | tail -1 | jq -r '.gauges["QM_tharsis.throttles"].elements.Lever1.y'; }

[ "$(lever)" = 0 ] || fail "lever 1 is not at rest at the start"
/usr/bin/import -window root shot-before.png
# The client area's origin on the screen, from the viewer itself.
origin=$(ask windows | sed -n 's/^window 0 .* at \([0-9-]*\),\([0-9-]*\) size .*/\1 \2/p')
read -r cx cy <<<"$origin"
# Lever 1's knob: gauge point (20,150) of the quadrant placed at (600,300) at 1.25 times.
x=$((cx + 625)) y=$((cy + 487))
xdotool mousemove "$x" "$y" mousedown 1 mousemove "$x" $((y - 30)) mousemove "$x" $((y - 70)) mouseup 1
ask sync >/dev/null
moved=$(lever)
[ "$moved" != 0 ] && [ "$moved" != null ] || fail "the drag left lever 1 at $moved"
/usr/bin/import -window root shot-after.png
changed=$(/usr/bin/compare -metric AE -crop 230x200+$((cx + 600))+$((cy + 300)) shot-before.png shot-after.png null: 2>&1 || true)
[ "${changed%% *}" -gt 0 ] 2>/dev/null || fail "the quadrant looks the same after the drag ($changed pixels differ)"

# Any size: the window made smaller by the corner of its frame; the panel fits it whole, centred,
# and the mouse reaches the levers through the new scale.
geometry=$(xwininfo -id "$window")
left=$(sed -n 's/.*Absolute upper-left X: *\(-*[0-9]*\).*/\1/p' <<<"$geometry")
top=$(sed -n 's/.*Absolute upper-left Y: *\(-*[0-9]*\).*/\1/p' <<<"$geometry")
width=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$geometry")
height=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$geometry")
xdotool mousemove --sync $((left + width - 1)) $((top + height - 1)) mousedown 1 \
  mousemove --sync $((left + 500)) $((top + 400)) mousemove --sync $((left + 600)) $((top + 420)) mouseup 1
resized() { ! ask windows | grep -q '^window 0 .* size 900x540'; }
await "the smaller window" resized
read -r cw ch <<<"$(ask windows | sed -n 's/^window 0 .* size \([0-9]*\)x\([0-9]*\)$/\1 \2/p')"
[ "$cw" -lt 900 ] && [ "$ch" -lt 540 ] || fail "the window is ${cw}x${ch} after the resize"
[ "$left,$top" = 30,20 ] || fail "--position 30,20 put the window at $left,$top"
scale=$((cw * 1000 / 900 < ch * 1000 / 540 ? cw * 1000 / 900 : ch * 1000 / 540))
dw=$((900 * scale / 1000)) dh=$((540 * scale / 1000))
ox=$((cx + (cw - dw) / 2)) oy=$((cy + (ch - dh) / 2))
# Lever 2's knob at window pixel (691,487) of the panel.
x=$((ox + 691 * dw / 900)) y=$((oy + 487 * dh / 540))
xdotool mousemove "$x" "$y" mousedown 1 mousemove "$x" $((y - 20)) mousemove "$x" $((y - 50)) mouseup 1
ask sync >/dev/null
second=$(ask state | tail -1 | jq -r '.gauges["QM_tharsis.throttles"].elements.Lever2.y')
[ "$second" != 0 ] && [ "$second" != null ] || fail "a drag in the smaller window left lever 2 at $second"

# The attitude director's flight director switch, box (5,65,40,50) of the gauge placed at (40,210)
# at 330/430: a click there turns the director on and is heard through DirectSound.
xdotool mousemove $((ox + 59 * dw / 900)) $((oy + 279 * dh / 540)) click 1
ask sync >/dev/null
state=$(ask state | tail -1)
[ "$(jq -r .block.fdOn <<<"$state")" = 1 ] || fail "the click left the flight director off"
[ "$(jq -r .sound.plays <<<"$state")" -ge 1 ] || fail "the click was not played: $(jq -c .sound <<<"$state")"
[ "$(jq -r '.messages | length' <<<"$state")" = 0 ] || fail "message boxes: $(jq -c .messages <<<"$state")"

# The window menu on a right click lists the hidden throttle window; choosing it shows it. The
# menu is a second window of the program on the screen; its second line is the throttle window.
xdotool mousemove $((cx + 100)) $((cy + 40)) click 3
await "the window menu" sh -c "[ \$(xdotool search --onlyvisible --classname panelhost.exe | wc -l) -ge 2 ]"
menu=$(xdotool search --onlyvisible --classname panelhost.exe | grep -vx "$window" | head -1)
menu_left=$(xwininfo -id "$menu" | sed -n 's/.*Absolute upper-left X: *\(-*[0-9]*\).*/\1/p')
menu_top=$(xwininfo -id "$menu" | sed -n 's/.*Absolute upper-left Y: *\(-*[0-9]*\).*/\1/p')
xdotool mousemove $((menu_left + 50)) $((menu_top + 27)) click 1
await "the throttle window" sh -c "xdotool search --onlyvisible --name '^Throttle Quadrant\$' >/dev/null"
ask windows | grep -q '^window 1 "Throttle Quadrant" shown' || fail "the menu did not show the throttle window"

# A changed panel file is taken up while the viewer runs: the quadrant moves 20 pixels left.
sed -i 's/^gauge01=QM_tharsis.throttles!QM_tharsis.throttles, 600,/gauge01=QM_tharsis.throttles!QM_tharsis.throttles, 580,/' "$panel"
box() { ask state | tail -1 | jq -r '.windows[0].gauges[1].box[0]'; }
await "the reloaded panel" sh -c "[ \"\$(grep -c reloaded view.err)\" -ge 1 ]"
[ "$(box)" = 580 ] || fail "the reloaded panel places the quadrant at $(box)"

# The close button at the right of the title bar Wine draws: closing a window hides it, closing
# the last one shown ends the viewer.
close() {
  local geometry left top width
  geometry=$(xwininfo -id "$1")
  left=$(sed -n 's/.*Absolute upper-left X: *\(-*[0-9]*\).*/\1/p' <<<"$geometry")
  top=$(sed -n 's/.*Absolute upper-left Y: *\(-*[0-9]*\).*/\1/p' <<<"$geometry")
  width=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$geometry")
  xdotool mousemove $((left + width - 14)) $((top + 12)) click 1
}
close "$(xdotool search --onlyvisible --name '^Throttle Quadrant$' | head -1)"
await "the throttle window hidden" sh -c "! xdotool search --onlyvisible --name '^Throttle Quadrant\$' >/dev/null"
ask windows | grep -q '^window 1 "Throttle Quadrant" hidden' || fail "the closed throttle window is not hidden"
kill -0 "$view" || fail "closing one of two windows ended the viewer"
close "$window"
await "the viewer's end" sh -c "! kill -0 $view 2>/dev/null"
status=0
wait "$view" || status=$?
[ "$status" = 0 ] || fail "the viewer ended with $status"

# --fullscreen fills the screen; Ctrl-C (SIGINT, which Wine hands to the console program as
# Ctrl-C) ends the viewer as it ends any command: the gauges killed, exit 130.
: >view.out
wine "$host" view "$panel" --control --fullscreen <control >view.out 2>view.err &
view=$!
pids+=($view)
await "the viewer's ready line" grep -q '^ready' view.out
ask windows | grep -q '^window 0 "Main Panel" shown at 0,0 size 1280x800$' ||
  fail "--fullscreen did not fill the screen: $(ask windows)"
kill -INT "$view"
status=0
wait "$view" || status=$?
[ "$status" = 130 ] || fail "Ctrl-C ended the viewer with $status"
grep -q 'stopped by SIGINT' view.err || fail "Ctrl-C ended the viewer without saying so"
echo "view_test: the drag moved lever 1 to $moved; menu, reload, close and Ctrl-C held"
