#!/bin/sh
# Key files are the same bytes on both platforms: a user made on Linux takes
# its password in Wine, where its password changes and a second user is made,
# and back on Linux both take their new passwords.
#   keys-across-platforms.sh KESKADE-CONTROL KESKADE-REG KESKADE-CONTROL.EXE
# Runs in the Wine prefix that WINEPREFIX names, on the display DISPLAY names.
set -eu
control=$1
registry_tool=$2
windows_control=$3
. "$(dirname "$0")/../../scripts/product-key.sh"
. "$(dirname "$0")/../../scripts/wine-work-folder.sh"
export KESKADE_REGISTRY="$work/hklm.reg"
"$registry_tool" add "$PRODUCT_KEY" /v KeyDir /d "$work/keys" >/dev/null

# The steps of a user: a password changed, checked first by the key file.
change_password() {
  printf 'select 1043 "%s"\nclick 1022\ntype 1031 "%s"\ntype 1050 "%s"\ntype 1051 "%s"\nclick 1\n' \
    "$1" "$2" "$3" "$3"
  printf 'expect box "Password changed successfully." "Change Password" 0\nbox ok\n'
}
new_user() {
  printf 'click 1020\ntype 1036 "%s"\ntype 1037 "%s"\ntype 1038 "%s"\ntype 1039 "%s"\nclick 1\n' \
    "$1" "$2" "$3" "$3"
  printf 'expect box "New user %s added successfully" "Vorlane  Keskade" 0\nbox ok\n' "$1"
}

{
  printf 'dblclk\ntab 1\n'
  new_user alice Alpha alice-linux-pw1
  printf 'sheet ok\nexpect closed\n'
} >"$work/linux-first.scenario"
{
  printf 'dblclk\ntab 1\n'
  change_password alice alice-linux-pw1 alice-wine-pw1
  new_user bob Beta bob-wine-pw1
  printf 'sheet ok\nexpect closed\n'
} >"$work/wine.scenario"
{
  printf 'dblclk\ntab 1\n'
  change_password alice alice-wine-pw1 alice-linux-pw2
  change_password bob bob-wine-pw1 bob-linux-pw2
  printf 'sheet ok\nexpect closed\n'
} >"$work/linux-after.scenario"

cd "$work"
"$control" --script linux-first.scenario </dev/null
wine "$windows_control" --script wine.scenario </dev/null
"$control" --script linux-after.scenario </dev/null
