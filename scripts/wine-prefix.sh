#!/bin/sh
# Makes a fresh 64-bit Wine prefix in FOLDER (which must be missing or empty)
# for running the Windows build, and prints the exports that select it:
#   eval "$(scripts/wine-prefix.sh build/windows/wine-prefix)"
# No Mono or Gecko installer is asked for, and Wine's windows are left to
# no window manager (Managed = N), so that they behave the same under Xvfb.
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 FOLDER" >&2
  exit 2
fi
if [ -e "$1" ] && [ -n "$(ls -A "$1")" ]; then
  echo "$0: $1 is not empty; give a new folder" >&2
  exit 1
fi
mkdir -p "$1"
WINEPREFIX=$(cd "$1" && pwd)
WINEARCH=win64
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES

# Wine programs run without address-space randomisation (scripts/wine-tests.sh
# says why).
steady() { setarch "$(uname -m)" -R "$@"; }
steady wineboot -i >/dev/null 2>&1
steady wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
. "$(dirname "$0")/wine-server-folder.sh"
stop_wine_server "$WINEPREFIX"

echo "export WINEPREFIX='$WINEPREFIX'"
echo "export WINEARCH=$WINEARCH"
echo "export WINEDEBUG=$WINEDEBUG"
echo "export WINEDLLOVERRIDES='$WINEDLLOVERRIDES'"
