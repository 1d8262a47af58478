#!/bin/sh
# Opens the applet in Wine's own control panel and checks from a second
# process that the sheet comes with its caption and five tabs, that Cancel
# closes it, and that nothing was written: the product key as before and the
# key folder empty.
#   control-panel.sh KESKADE.CPL CONTROL_PANEL_PROBE.EXE
# Runs in the Wine prefix that WINEPREFIX names, on the display DISPLAY names.
set -eu
applet=$1
probe=$2
. "$(dirname "$0")/../../scripts/product-key.sh"
. "$(dirname "$0")/../../scripts/wine-work-folder.sh"
wine reg export "$PRODUCT_KEY" "$(winepath -w "$work/before.reg")" /y >/dev/null

wine control.exe "$(winepath -w "$applet")" &
panel=$!
status=0
wine "$probe" "Vorlane Keskade Configuration" \
  "Current User" "User Profiles" "File Overwrite" "Default Algorithm" "About Vorlane Keskade" || status=$?
# The control panel ends once the applet's sheet has closed.
waited=0
while kill -0 "$panel" 2>/dev/null; do
  if [ "$waited" -ge 300 ]; then
    echo "control-panel.sh: the control panel did not end" >&2
    kill "$panel"
    exit 1
  fi
  sleep 0.2
  waited=$((waited + 1))
done
[ "$status" -eq 0 ] || exit "$status"

wine reg export "$PRODUCT_KEY" "$(winepath -w "$work/after.reg")" /y >/dev/null
if ! cmp -s "$work/before.reg" "$work/after.reg"; then
  echo "control-panel.sh: the product key changed:" >&2
  diff "$work/before.reg" "$work/after.reg" >&2 || true
  exit 1
fi
if [ -n "$(ls -A "$work/keys")" ]; then
  echo "control-panel.sh: files were written to the key folder:" "$(ls -A "$work/keys")" >&2
  exit 1
fi
