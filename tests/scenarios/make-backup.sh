#!/bin/sh
# For set-ups: backs a user's key up through the applet itself.
#   make-backup.sh NAME PASSWORD BACKUP-PASSWORD FILE
# NAME must be the user the Current User page selects (the default user).
set -eu
script=$(mktemp make-backup-XXXXXX.scenario)
trap 'rm -f "$script"' EXIT
printf 'dblclk\nexpect selected 1043 "%s"\nclick 1029\n' "$1" >"$script"
printf 'type 1031 "%s"\ntype 1032 "%s"\ntype 1033 "%s"\nclick 1\n' "$2" "$3" "$3" >>"$script"
printf 'file "%s"\nbox ok\nsheet cancel\n' "$4" >>"$script"
"$(dirname "$KESKADE_REG")/keskade-control" --script "$script" >/dev/null
