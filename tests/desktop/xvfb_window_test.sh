#!/usr/bin/env bash
# The real window on a virtual X server (run under xvfb-run): it opens covering the screen and
# keeps running while a line is typed into it. What the typing does is checked by the person's
# path in tests/e2e/desktop_session.sh, which submits a typed description through to a report.
#   xvfb_window_test.sh MIREVO
set -euo pipefail
mirevo=$1
"$mirevo" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Torvane$' | head -n1)
[ -n "$wid" ] || { echo "no window titled Torvane" >&2; exit 1; }
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
eval "$(xdotool getwindowgeometry --shell "$wid")"
# Without a window manager there is no maximised state; the window then covers the screen.
if [ "$WIDTH" -lt $((screen_w * 9 / 10)) ] || [ "$HEIGHT" -lt $((screen_h * 8 / 10)) ]; then
  echo "window is ${WIDTH}x${HEIGHT} on a ${screen_w}x${screen_h} screen" >&2
  exit 1
fi
# Typing into the description box (centre column, below the header) must not end the program.
xdotool mousemove --window "$wid" $((WIDTH / 2)) 150 click 1
xdotool type --delay 5 "GLP-1 receptor agonist"
sleep 1
kill -0 "$pid" || { echo "mirevo ended" >&2; exit 1; }
echo "window ${WIDTH}x${HEIGHT} on ${screen_w}x${screen_h}: ok"
