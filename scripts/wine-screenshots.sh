#!/bin/sh
# Screenshots of the Windows build in Wine: the sheet's five pages, the
# new-user dialog, the user list dropped down and the setup's settings page,
# as PNG files in FOLDER:
#   wine-screenshots.sh FOLDER
# Runs in the Wine prefix WINEPREFIX names, on the display DISPLAY names
# (scripts/wine-tests.sh gives both), with build/windows built. A demo user
# is made first, so that the user pages show one.
set -eu
cd "$(dirname "$0")/.."
out=$(mkdir -p "$1" && cd "$1" && pwd)
control=$PWD/build/windows/keskade-control.exe
. scripts/product-key.sh
. scripts/wine-work-folder.sh
wine reg add "$PRODUCT_KEY" /v Name /d "Demo User" /f >/dev/null
wine reg add "$PRODUCT_KEY" /v Company /d "Demo Company" /f >/dev/null
cat >"$work/demo-user.scenario" <<'SCENARIO'
dblclk
tab 1
click 1020
type 1036 "Demo User"
type 1037 "Demo Company"
type 1038 "demo-password-1"
type 1039 "demo-password-1"
click 1
box ok
sheet ok
expect closed
SCENARIO
(cd "$work" && wine "$control" --script demo-user.scenario >/dev/null)

. scripts/window-shots.sh

(cd "$work" && wine "$control" >/dev/null) &
host=$!
sheet=$(window "Vorlane Keskade Configuration")
shoot_pages windows
# Back on the first page: the second has the New User button.
xdotool key ctrl+Tab
sleep 1
xdotool key alt+n
dialog=$(window "Create New Keskade User")
import -window "$dialog" "$out/windows-new-user.png"
xdotool key Escape
sleep 1
xdotool windowfocus --sync "$sheet"
# The user list dropped down, taken from the screen, which holds the list's
# own window above the sheet; Esc closes the list, a second Esc the sheet.
xdotool mousemove --window "$sheet" 250 135 click 1
sleep 1
import -screen -window "$sheet" "$out/windows-user-list.png"
xdotool key Escape
sleep 1
xdotool key Escape
wait "$host"

# The setup's settings page, with the product key's Name and Company and,
# without a KeyDir, the default key folder; Esc leaves it with nothing
# installed.
wine reg delete "$PRODUCT_KEY" /v KeyDir /f >/dev/null
wine build/windows/keskade-setup.exe &
setup=$!
# Its pages' captions end in a space, their empty subcaption.
page=$(window "Vorlane Keskade $(sed -n 's/^project(VorlaneKeskade VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt) Setup ")
# From the program folder's page to the settings.
xdotool key Return
sleep 1
import -window "$page" "$out/windows-setup-settings.png"
xdotool key Escape
# Cancelled, the setup ends with status 1.
wait "$setup" || [ $? -eq 1 ]
