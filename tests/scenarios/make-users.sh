#!/bin/sh
# For set-ups: creates users through the applet itself, as a user would.
#   make-users.sh NAME ORGANIZATION PASSWORD [NAME ORGANIZATION PASSWORD ...]
# Runs with the set-up's environment (KESKADE_REG beside keskade-control).
set -eu
script=$(mktemp make-users-XXXXXX.scenario)
trap 'rm -f "$script"' EXIT
{
  echo dblclk
  echo "tab 1"
  while [ $# -ge 3 ]; do
    printf 'click 1020\ntype 1036 "%s"\ntype 1037 "%s"\n' "$1" "$2"
    printf 'type 1038 "%s"\ntype 1039 "%s"\nclick 1\nbox ok\n' "$3" "$3"
    shift 3
  done
  echo "sheet ok"
} >"$script"
"$(dirname "$KESKADE_REG")/keskade-control" --script "$script" >/dev/null
