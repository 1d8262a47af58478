#!/bin/sh
# Screenshots of the Qt front-end: the sheet's five pages, the user list
# dropped down and the new-user, change-password and critical-error
# dialogs, as PNG files in FOLDER:
#   qt-screenshots.sh FOLDER
# On the display DISPLAY names (scripts/test.sh runs it under xvfb-run), with
# build/release built. A demo user is made first, so that the user pages show
# one, beside a damaged key file whose choice brings up the error dialog.
set -eu
cd "$(dirname "$0")/.."
out=$(mkdir -p "$1" && cd "$1" && pwd)
build=$PWD/build/release
work=$(mktemp -d "${TMPDIR:-/tmp}/keskade-demo-XXXXXX")
host=
trap '[ -z "$host" ] || kill "$host" 2>/dev/null; rm -rf "$work"' EXIT
KESKADE_REGISTRY=$work/hklm.reg
export KESKADE_REGISTRY

. scripts/product-key.sh
mkdir -m 700 "$work/keys"
"$build/keskade-reg" add "$PRODUCT_KEY" /v KeyDir /d "$work/keys" >/dev/null
"$build/keskade-reg" add "$PRODUCT_KEY" /v Name /d "Demo User" >/dev/null
"$build/keskade-reg" add "$PRODUCT_KEY" /v Company /d "Demo Company" >/dev/null
cat >"$work/demo-user.scenario" <<'SCENARIO'
dblclk
tab 1
click 1020
type 1038 "demo-password-1"
type 1039 "demo-password-1"
click 1
box ok
sheet ok
expect closed
SCENARIO
"$build/keskade-control" --backend headless --script "$work/demo-user.scenario" >/dev/null
head -c 303 "$work/keys/Demo User.key" >"$work/keys/Damaged User.key"

. scripts/window-shots.sh

# Takes the window of that name as FILE.png, then closes it with Esc and
# gives the focus back to the sheet.
shoot_dialog() {
  dialog=$(window "$1")
  import -window "$dialog" "$out/$2.png"
  xdotool key Escape
  sleep 1
  xdotool windowfocus "$sheet"
}

"$build/keskade-control" --backend qt >/dev/null 2>&1 &
host=$!
sheet=$(window "Vorlane Keskade Configuration")
shoot_pages qt
# Back on the first page: the second has the New User and Password buttons.
xdotool key ctrl+Tab
sleep 1
xdotool key alt+n
shoot_dialog "Create New Keskade User" qt-new-user
xdotool key alt+p
shoot_dialog "Change Vorlane Keskade Password" qt-change-password
# The user list's drop-down, where both user pages have it: the damaged key
# file is listed first. The open list is taken from the screen, which holds
# the list's own window above the sheet.
xdotool mousemove --window "$sheet" 210 103 click 1
sleep 1
import -screen -window "$sheet" "$out/qt-user-list.png"
xdotool key Up Return
shoot_dialog "Vorlane Keskade Critical Error" qt-critical-error
xdotool key Escape
wait "$host"
host=
