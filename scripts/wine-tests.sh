#!/bin/sh
# The Windows builds: both presets cross-built, then the 64-bit build's unit
# tests, its scenarios and its control-panel checks in Wine on a virtual
# display of their own, in the prefix the build makes (build/windows/
# wine-prefix), and screenshots of its windows (build/windows/screenshots,
# the pictures of docs/). The scenarios' set-ups use the Linux release build
# (build/release), which must be built first.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in windows windows-x86; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
done

# A prefix's desktop lives on the display its first window opened on, so
# everything that uses the prefix runs under the one server, and the prefix's
# server is stopped before that display goes.
#
# Everything runs without address-space randomisation. Wine's 64-bit loader
# is linked at 0x7d000000, every Wine process maps the shared user data at
# 0x7ffe0000 as it starts, and the kernel puts the loader's heap anywhere in
# the gigabyte above the loader: about once in a few thousand starts the heap
# covers that address, and the program (a test, or a tool that a script
# calls) exits with status 1 before it has run, saying only "failed to map
# the shared user data", which WINEDEBUG=-all hides. Without randomisation
# the heap starts right after the loader, every time. The personality goes
# down to every process of the run.
setarch "$(uname -m)" -R xvfb-run -a -s "-screen 0 1280x1024x24" sh -eu -c '
  WINEPREFIX=$PWD/build/windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
  export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
  # A server that stays up, so that no program starts just as an idle server
  # ends ("Connection reset by peer"). It and the prefix'"'"'s services, which
  # stay up with it, are started with their output going nowhere: a program
  # whose output CTest reads must not hand them its pipe, or CTest waits for
  # them.
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
  # The desktop process, which the first program that needs a desktop starts
  # and which ends a second after the last one leaves, is such a service too:
  # a program that waits on the desktop for the whole run, reading a pipe
  # that never speaks, keeps it up.
  keeper=$PWD/build/windows/desktop-keeper
  rm -f "$keeper"
  mkfifo "$keeper"
  exec 3<>"$keeper"
  wine cmd /c pause <"$keeper" >/dev/null 2>&1 &
  status=0
  ctest --preset windows --parallel "$1" || status=$?
  [ "$status" -ne 0 ] || sh scripts/wine-screenshots.sh build/windows/screenshots || status=$?
  . scripts/wine-server-folder.sh
  stop_wine_server "$WINEPREFIX"
  exec 3>&-
  rm -f "$keeper"
  exit "$status"
' wine-tests "$jobs"
