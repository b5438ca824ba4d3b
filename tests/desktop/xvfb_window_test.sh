#!/usr/bin/env bash
# The real window on a virtual X server (run under xvfb-run) with a window manager (openbox): it
# opens covering the screen, offers its message boxes closing only, takes typing in its description
# box without a click (the box has the focus at start), and ends promptly when the window manager
# closes it. What the typing does is checked by the person's path in tests/e2e/desktop_session.sh,
# which submits a typed description through to a report.
#   xvfb_window_test.sh MIREVO
set -euo pipefail
mirevo=$1
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$mirevo" &
pid=$!
trap 'kill "$pid" "$wm" 2>/dev/null || true; wait "$pid" "$wm" 2>/dev/null || true' EXIT

wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Torvane$' | head -n1)
[ -n "$wid" ] || { echo "no window titled Torvane" >&2; exit 1; }
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
eval "$(xdotool getwindowgeometry --shell "$wid")"
# Without a window manager there is no maximised state; the window then covers the screen.
if [ "$WIDTH" -lt $((screen_w * 9 / 10)) ] || [ "$HEIGHT" -lt $((screen_h * 8 / 10)) ]; then
  echo "window is ${WIDTH}x${HEIGHT} on a ${screen_w}x${screen_h} screen" >&2
  exit 1
fi
xdotool windowactivate --sync "$wid" 2>/dev/null || true
# Return on the empty box opens a message box; openbox offers it closing only, no minimising
# (which hides the program with it) or maximising. It takes its buttons from the window type and
# ignores the Motif hints' bits for them, so the flags alone would not do.
xdotool key Return
box=$(timeout 20 xdotool search --sync --name '^Check your input$' | head -n1)
[ -n "$box" ] || { echo "no message box on an empty description" >&2; exit 1; }
actions=
for _ in $(seq 30); do
  actions=$(xprop -id "$box" _NET_WM_ALLOWED_ACTIONS)
  case $actions in *_NET_WM_ACTION_CLOSE*) break ;; esac
  sleep 0.1
done
case $actions in
  *_NET_WM_ACTION_CLOSE*) ;;
  *) echo "the message box cannot be closed: $actions" >&2 && exit 1 ;;
esac
case $actions in
  *MINIMIZE* | *MAXIMIZE*) echo "the message box can be minimised or maximised: $actions" >&2 && exit 1 ;;
esac
xdotool key Return
for _ in $(seq 30); do xdotool search --name '^Check your input$' >/dev/null || break; sleep 0.1; done
# Typing goes to the description box and must not end the program.
xdotool type --delay 5 "GLP-1 receptor agonist"
sleep 1
kill -0 "$pid" || { echo "mirevo ended" >&2; exit 1; }
# Closed by the window manager with nothing running, the program ends at once.
xdotool key alt+F4
for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "mirevo still running 3 s after its window was closed" >&2; exit 1; fi
echo "window ${WIDTH}x${HEIGHT} on ${screen_w}x${screen_h}: ok"
