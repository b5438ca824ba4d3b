#!/usr/bin/env bash
# A person's path through mirevo, end to end, in a real X server with a window manager (openbox,
# so that focus and closing behave as on a desktop), by keyboard only: the sentence typed into the
# description box that has the focus at start, every dialog answered from the keyboard, the run
# against the real torvane and the replay server serving the demo scenario, the report opened with
# Tab and Return. A second session runs with the local model unreachable and must say so; a third
# with openFDA unreachable, which must leave the run state as it was, so that the rerun after it
# searches the whole span; a fourth revises the search terms (the editor finished with the mouse),
# and the new term gets the whole span too. A relaunch must offer the last run's report again, on a
# 1366x768 screen as well. Screenshots of each dialog, the checklist mid-run and the final window go
# to the output folder, to be looked at.
#
#   tests/e2e/desktop_session.sh BUILD_DIR OUTPUT_DIR
#
# Needs Xvfb, openbox, xdotool, xprop and ImageMagick's import. The programs run from a throw-away
# installed copy with their own home folder, so nothing is written to the build tree or the user's
# folders; the desktop's "open" command is a stand-in that records what it was asked to open.
set -euo pipefail
build=$(realpath "${1:?build folder}")
shots=$(mkdir -p "${2:?output folder}" && realpath "$2")
cd "$(dirname "$0")/../.."
scenario=$(realpath demo/scenario)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bin" "$work/home" "$work/stubs"
cp "$build/src/mirevo" "$build/src/torvane" "$work/bin/"
cat >"$work/stubs/xdg-open" <<EOF
#!/bin/sh
echo "\$@" >>"$work/opened"
EOF
chmod +x "$work/stubs/xdg-open"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

"$build/replay_server" "$scenario" >"$work/port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(head -n1 "$work/port")"
for service in OPENFDA MYCHEM MEDICAID CTGOV MESH NEWS OLLAMA; do export "SOLVANE_${service}_BASE=$base"; done
replay_base=$base
export SOLVANE_OLLAMA_MODEL=llama3.2:3b HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" PATH="$work/stubs:$PATH"

shot() { import -window root "$shots/$1.png"; echo "  $shots/$1.png"; }
# The window manager offers a dialog titled $1 closing, and neither minimising (which would hide
# the whole program with it) nor maximising: what it allows is in _NET_WM_ALLOWED_ACTIONS.
close_only() {
  local id actions
  for _ in $(seq 20); do
    for id in $(xdotool search --name "^$1\$"); do
      actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS 2>/dev/null) || continue
      case $actions in *_NET_WM_ACTION_CLOSE*) ;; *) continue ;; esac
      case $actions in
        *MINIMIZE* | *MAXIMIZE*) echo "dialog \"$1\" can be minimised or maximised: $actions" >&2 && return 1 ;;
      esac
      return 0
    done
    sleep 0.1
  done
  echo "dialog \"$1\" has no window the window manager manages" >&2
  return 1
}
# Waits for a dialog by its title, gives it a moment to draw, photographs it, checks its buttons
# and answers it.
answer() {
  # A search that meets a window being destroyed (the dialog before) fails with BadWindow: retried.
  local found=
  for _ in $(seq 300); do
    if xdotool search --name "^$1\$" >/dev/null 2>&1; then found=1 && break; fi
    sleep 0.2
  done
  [ -n "$found" ] || { echo "no dialog \"$1\"" >&2; return 1; }
  sleep 0.5
  shot "$2"
  close_only "$1"
  xdotool key --clearmodifiers Return
}
reports() { ls "$work/home"/*/"Mirevo Reports"/*.docx "$work/home/Mirevo Reports"/*.docx 2>/dev/null || true; }
wait_for_reports() {
  local before=$1
  for _ in $(seq 120); do
    if [ "$(reports | wc -l)" -gt "$before" ]; then
      sleep 2
      return 0
    fi
    sleep 0.5
  done
  echo "no new report within 60 s" >&2
  return 1
}

# One session: mirevo started afresh, a description typed into the focused box and submitted,
# the dialogs answered with Return; $1 names the screenshots, the rest are the dialog titles.
session() {
  local name=$1
  shift
  "$work/bin/mirevo" >"$work/mirevo-$name.out" 2>&1 &
  mirevo_pid=$!
  pids+=("$mirevo_pid")
  window=$(xdotool search --sync --onlyvisible --name '^Torvane$' | head -n1)
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  sleep 1
  shot "$name-01-start"
  xdotool type --delay 15 "GLP-1 receptor agonist peptide, once-weekly injection for obesity and type 2 diabetes; our lead analog is in a Phase 1 study."
  shot "$name-02-typed"
  local before
  before=$(reports | wc -l)
  xdotool key Return
  local n=3
  for title in "$@"; do
    answer "$title" "$name-0$n-dialog"
    n=$((n + 1))
  done
  sleep 2
  shot "$name-0$n-mid-run"
  wait_for_reports "$before"
  shot "$name-final"
}

echo "Screenshots:"
session keyboard "Entity type" "Development stage" "Species" "Confirm search keywords"
# The focus is back in the description box: Tab reaches the attach button, the round button
# (green now) and then "Open report"; Return presses it.
xdotool key Tab Tab Tab
sleep 0.5
shot keyboard-open-report-focused
xdotool key Return
sleep 2
shot keyboard-after-open
echo "Opened: $(cat "$work/opened" 2>/dev/null || echo nothing)"
grep -q '\.docx$' "$work/opened" || { echo "the report was not opened from the keyboard" >&2; exit 1; }
# Closing the window (the window manager's Alt+F4) ends the program promptly.
xdotool key alt+F4
for _ in $(seq 50); do kill -0 "$mirevo_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$mirevo_pid" 2>/dev/null; then echo "mirevo still running 5 s after its window was closed" >&2; exit 1; fi

# The local model unreachable: nothing listens on port 9. The intake then asks every question,
# and the finished run must not be told as a success.
export SOLVANE_OLLAMA_BASE=http://127.0.0.1:9
rm -f "$work/home/.config/Mirevo/Mirevo.conf"
session no-model "Entity type" "Development stage" "Species" "Mechanism of action" "Confirm search keywords"
echo "Status with the model unreachable: see $shots/no-model-final.png"
export SOLVANE_OLLAMA_BASE=$replay_base

state_dir="$work/home/.local/share/Mirevo/.agent_state"
# The reporting window of the newest saved run: its start, or "all" when it had none.
newest_window() {
  python3 - "$state_dir/saved_runs" <<'PY'
import json, os, sys
folder = sys.argv[1]
files = sorted((os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".json")), key=os.path.getmtime)
window = json.load(open(files[-1]))["profile"]["reporting_window"]
print(window["start"] or "all")
PY
}
close_window() {
  xdotool key alt+F4
  for _ in $(seq 50); do kill -0 "$mirevo_pid" 2>/dev/null || break; sleep 0.1; done
  sleep 1  # the window manager lets the closed window go
}

close_window

# openFDA unreachable on a topic never run: the report is written, the status (amber) names openFDA,
# the Highlights read "not known", and no run state is saved, so the rerun searches everything.
rm -rf "$state_dir"/*.json
export SOLVANE_OPENFDA_BASE=http://127.0.0.1:9
session outage "Entity type" "Development stage" "Species" "Confirm search keywords"
echo "Status with openFDA unreachable: see $shots/outage-final.png"
ls "$state_dir"/*.json >/dev/null 2>&1 && { echo "an outage moved the run state" >&2; exit 1; }
close_window
export SOLVANE_OPENFDA_BASE=$replay_base
session rerun "Entity type" "Development stage" "Species" "Confirm search keywords"
[ "$(newest_window)" = all ] || { echo "the rerun after an outage was not a full search" >&2; exit 1; }
ls "$state_dir"/*.json >/dev/null || { echo "a good run saved no run state" >&2; exit 1; }
close_window

# Revised terms: a term the last run did not search gets the whole span. The editor opens from
# "No, let me revise" (two Shift+Tabs from "Yes"), takes a new line and is finished with the mouse.
revise() {
  local dialog
  dialog=$(xdotool search --sync --name '^Confirm search keywords$' | head -n1)
  sleep 0.5
  xdotool key --clearmodifiers shift+Tab shift+Tab space
  sleep 0.5
  xdotool key --clearmodifiers End Return
  # A product the keyword preview does not list, so no run has searched it yet.
  xdotool type --delay 15 "retatrutide"
  sleep 0.5
  shot revised-editor
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  # Under a reparenting window manager xdotool adds the frame's offset to the window's position
  # once more: the frame extents (left, right, top, bottom) take it off again.
  local left=0 right=0 top=0 bottom=0
  IFS=', ' read -r left right top bottom < <(xprop -id "$dialog" _NET_FRAME_EXTENTS | sed -n 's/.*= //p') || true
  X=$((X - left))
  Y=$((Y - top))
  local screen_h
  screen_h=$(xdotool getdisplaygeometry | cut -d' ' -f2)
  [ $((Y + HEIGHT)) -le "$screen_h" ] || { echo "the revise editor reaches past the screen" >&2; return 1; }
  # "Submit" ends the editor's bottom row, 20 pixels in from the right and 16 up from the bottom.
  xdotool mousemove $((X + WIDTH - 20 - 40)) $((Y + HEIGHT - 16 - 14)) click 1
}
"$work/bin/mirevo" >"$work/mirevo-revised.out" 2>&1 &
mirevo_pid=$!
pids+=("$mirevo_pid")
window=$(xdotool search --sync --onlyvisible --name '^Torvane$' | head -n1)
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 1
xdotool type --delay 15 "GLP-1 receptor agonist peptide, once-weekly injection for obesity and type 2 diabetes; our lead analog is in a Phase 1 study."
before=$(reports | wc -l)
xdotool key Return
answer "Entity type" revised-01-dialog
answer "Development stage" revised-02-dialog
answer "Species" revised-03-dialog
revise
wait_for_reports "$before"
shot revised-final
[ "$(newest_window)" = all ] || { echo "a revised term was searched over the last run's window only" >&2; exit 1; }
close_window

# A relaunch offers the last run's report: Tab Tab Tab reaches "Open report" as after a run.
rm -f "$work/opened"
"$work/bin/mirevo" >"$work/mirevo-relaunch.out" 2>&1 &
mirevo_pid=$!
pids+=("$mirevo_pid")
window=$(xdotool search --sync --onlyvisible --name '^Torvane$' | head -n1)
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 1
shot relaunch
xdotool key Tab Tab Tab
sleep 0.5
shot relaunch-open-report-focused
xdotool key Return
sleep 2
grep -q '\.docx$' "$work/opened" 2>/dev/null || { echo "a relaunch did not offer the last report" >&2; exit 1; }
close_window

# The commonest laptop screen: status, result bar and the Highlights' figures in view at once.
exec 4>"$work/display-small"
Xvfb -displayfd 4 -screen 0 1366x768x24 -nolisten tcp >"$work/xvfb-small.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display-small" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display-small")"
openbox >"$work/openbox-small.log" 2>&1 &
pids+=($!)
sleep 1
"$work/bin/mirevo" >"$work/mirevo-small.out" 2>&1 &
mirevo_pid=$!
pids+=("$mirevo_pid")
window=$(xdotool search --sync --onlyvisible --name '^Torvane$' | head -n1)
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 1
shot laptop-1366x768-relaunch
close_window
session laptop "Entity type" "Development stage" "Species" "Confirm search keywords"
shot laptop-1366x768-after-run
close_window
echo "all sessions: ok"
