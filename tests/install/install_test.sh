#!/usr/bin/env bash
# Installs the build into a throw-away prefix and uses it as a user would: the installed programs
# from bin/, their man pages and desktop files validated, and one full report run against the
# replay server whose report and run state must land in the installed layout's per-user folders.
#   install_test.sh BUILD_DIR REPLAY_SERVER SCENARIO_DIR
set -euo pipefail
build=$1 replay=$2 scenario=$3
work=$(mktemp -d -t torvane-install.XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for program in torvane torvane-trials mirevo; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not installed in bin/"
  [ -f "$prefix/share/man/man1/$program.1.gz" ] || fail "no man page for $program"
done
man -l "$prefix/share/man/man1/torvane.1.gz" 2>/dev/null | grep -q -- "--entity-type" || fail "the torvane man page lacks its options"
man -l "$prefix/share/man/man1/torvane.1.gz" 2>/dev/null | grep -q -- "--from-run" || fail "the torvane man page lacks --from-run"
man -l "$prefix/share/man/man1/torvane.1.gz" 2>/dev/null | grep -A1 "^ENVIRONMENT" | grep -q "SOLVANE_OPENFDA_API_KEY" \
  || fail "the torvane man page does not name the openFDA key in its ENVIRONMENT section"
[ -f "$prefix/share/icons/hicolor/scalable/apps/mirevo.svg" ] || fail "no scalable icon"
[ -f "$prefix/share/icons/hicolor/48x48/apps/mirevo.png" ] || fail "no 48x48 icon"
[ -f "$prefix/share/torvane/logo/logo.png" ] || fail "no packaged logo"
desktop-file-validate "$prefix/share/applications/mirevo.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/org.torvane.Mirevo.metainfo.xml" >/dev/null ||
  fail "AppStream metadata"

version=$(cd "$work" && "$prefix/bin/torvane" --version | tail -n1)
[ "$version" = "torvane $(grep -oP 'project\(torvane VERSION \K[0-9.]+' "$(dirname "$0")/../../CMakeLists.txt")" ] ||
  fail "installed torvane --version said: $version"

# The installed copy is moved before use: it must find everything relative to its own folder.
mv "$prefix" "$work/moved"
prefix=$work/moved

"$replay" "$scenario" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(head -n1 "$work/port")"

home=$work/home
mkdir -p "$home"
(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/data" XDG_DOCUMENTS_DIR="$home/Docs" \
  SOLVANE_OPENFDA_BASE="$base" SOLVANE_MYCHEM_BASE="$base" SOLVANE_MEDICAID_BASE="$base" \
  SOLVANE_CTGOV_BASE="$base" SOLVANE_MESH_BASE="$base" SOLVANE_NEWS_BASE="$base" \
  SOLVANE_OLLAMA_BASE="$base" SOLVANE_OLLAMA_MODEL=llama3.2:3b ASAN_OPTIONS=detect_leaks=0 \
  "$prefix/bin/torvane" --entity-type peptide --molecule "GLP-1 receptor agonist" --stage clinical \
  --context "Once-weekly injectable peptide" --full) >"$work/output" 2>&1 || { cat "$work/output"; fail "the installed run"; }

grep -q "installed layout: yes; resource folder: $prefix/share/torvane" "$work/output" ||
  { cat "$work/output"; fail "the installed torvane did not see its installed layout"; }
grep -q "^\[Logo\] Using logo.png" "$work/output" || fail "the packaged logo was not used"
report=$(sed -n 's/^Report saved to: //p' "$work/output" | tail -n1)
case "$report" in
  "$home/Docs/Mirevo Reports/"*.docx) [ -f "$report" ] || fail "the report $report is missing" ;;
  *) fail "the report went to '$report', not the per-user reports folder" ;;
esac
ls "$home/data/Mirevo/.agent_state/"*.json >/dev/null 2>&1 || fail "no run state in the per-user data folder"
[ -z "$(find "$prefix" -newer "$work/port" -type f)" ] || fail "the run wrote into the installed prefix"
echo "install test passed: $report"
