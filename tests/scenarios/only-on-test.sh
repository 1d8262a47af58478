#!/bin/sh
# The runner skips a scenario marked for another platform, with status 77 and
# the reason, and plays one marked for its own:
#   only-on-test.sh KESKADE-CONTROL KESKADE-REG
set -eu
runner=$(dirname "$0")/run-scenario.sh
folder=$(mktemp -d "${TMPDIR:-/tmp}/keskade-only-on-XXXXXX")
trap 'rm -rf "$folder"' EXIT
printf '# only on Windows: names that differ in letter case alone\ndblclk\n' >"$folder/elsewhere.scenario"
printf '# only on POSIX: names that differ in letter case alone\ndblclk\nsheet cancel\nexpect closed\n' \
  >"$folder/here.scenario"

status=0
shown=$(sh "$runner" "$1" "$2" "$folder/elsewhere.scenario") || status=$?
if [ "$status" -ne 77 ] || [ "$shown" != "skipped on POSIX: only on Windows: names that differ in letter case alone" ]; then
  echo "only-on-test.sh: expected the skip (77), got status $status: $shown" >&2
  exit 1
fi
sh "$runner" "$1" "$2" "$folder/here.scenario" >/dev/null
