#!/usr/bin/env bash
# A person's path through mirevo, end to end, in a real X server: the sentence typed into the
# description box, every dialog answered from the keyboard, the run against the real torvane and
# the replay server serving the demo scenario, the report opened. Screenshots of each dialog, the
# checklist mid-run and the final highlights go to the output folder, to be looked at.
#
#   tests/e2e/desktop_session.sh BUILD_DIR OUTPUT_DIR
#
# Needs Xvfb, xdotool and ImageMagick's import. The programs run from a throw-away installed copy
# with their own home folder, so nothing is written to the build tree or the user's folders; the
# desktop's "open" command is a stand-in that records what it was asked to open.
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

"$build/replay_server" "$scenario" >"$work/port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(head -n1 "$work/port")"
for service in OPENFDA MYCHEM MEDICAID CTGOV MESH NEWS OLLAMA; do export "SOLVANE_${service}_BASE=$base"; done
export SOLVANE_OLLAMA_MODEL=llama3.2:3b HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" PATH="$work/stubs:$PATH"

"$work/bin/mirevo" >"$work/mirevo.out" 2>&1 &
pids+=($!)
window=$(xdotool search --sync --name '^Torvane$' | head -n1)
sleep 1
shot() { import -window root "$shots/$1.png"; echo "  $shots/$1.png"; }
# Waits for a dialog by its title, gives it a moment to draw, photographs it and answers it.
answer() {
  xdotool search --sync --name "^$1\$" >/dev/null
  sleep 0.5
  shot "$2"
  xdotool key --clearmodifiers Return
}

echo "Screenshots:"
shot 01-start
# The description box sits under the "Describe your asset" heading.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 3)) $((Y + 150)) click 1
xdotool type --delay 15 "GLP-1 receptor agonist peptide, once-weekly injection for obesity and type 2 diabetes; our lead analog is in a Phase 1 study."
shot 02-typed
xdotool key Return
answer "Entity type" 03-entity-type
answer "Development stage" 04-stage
answer "Species" 05-species
answer "Confirm search keywords" 06-keywords
sleep 2
shot 07-tracker-mid-run
for _ in $(seq 120); do
  ls "$work/home"/*/"Mirevo Reports"/*.docx "$work/home/Mirevo Reports"/*.docx >/dev/null 2>&1 && break
  sleep 0.5
done
sleep 2
shot 08-highlights
# The round action button, now green, opens the report.
xdotool mousemove $((X + WIDTH * 1264 / 1600)) $((Y + 311)) click 1
sleep 2
shot 09-after-open
echo "Opened: $(cat "$work/opened" 2>/dev/null || echo nothing)"
