#!/bin/sh
# How long the Windows build takes in Wine to open User Profiles on a key
# folder of many users: for each COUNT (default 1 1000 10000), COUNT key
# files are made (one user made through the applet, the rest copies of its
# file) and keskade-control.exe plays a scenario that double-clicks, picks
# the User Profiles tab (whose list is filled then, as the Current User
# page's was at the double-click) and cancels. Each run is timed whole, Wine
# starting the host included; the median of three runs is printed in
# seconds:
#   scripts/wine-user-list-speed.sh [COUNT ...]
# Uses build/windows (built with the windows preset) and its Wine prefix,
# on a virtual display of its own.
set -eu
cd "$(dirname "$0")/.."
[ -f build/windows/keskade-control.exe ] || {
  echo "$0: build the windows preset first" >&2
  exit 1
}
[ $# -gt 0 ] || set -- 1 1000 10000

xvfb-run -a -s "-screen 0 1280x1024x24" sh -eu -c '
  WINEPREFIX=$PWD/build/windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
  export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
  control=$PWD/build/windows/keskade-control.exe
  # A server and a desktop that stay up for every run, as a user'"'"'s do, so
  # that no run pays for starting them (scripts/wine-tests.sh says how); the
  # server is stopped before the display goes.
  wineserver -p </dev/null >/dev/null 2>&1
  . scripts/wine-server-folder.sh
  trap "stop_wine_server \"\$WINEPREFIX\"" EXIT
  wine cmd /c exit </dev/null >/dev/null 2>&1
  . scripts/product-key.sh
  . scripts/wine-work-folder.sh
  trap "remove_work_folder; stop_wine_server \"\$WINEPREFIX\"" EXIT
  mkfifo "$work/desktop-keeper"
  exec 3<>"$work/desktop-keeper"
  wine cmd /c pause <"$work/desktop-keeper" >/dev/null 2>&1 &

  cat >"$work/first-user.scenario" <<SCENARIO
dblclk
tab 1
click 1020
type 1036 "user00000"
type 1037 "Speed Organization"
type 1038 "a password of some length"
type 1039 "a password of some length"
click 1
box ok
sheet ok
expect closed
SCENARIO
  (cd "$work" && wine "$control" --script first-user.scenario </dev/null >/dev/null)
  first=$work/user00000.key
  mv "$work/keys/user00000.key" "$first"
  cat >"$work/open.scenario" <<SCENARIO
dblclk
tab 1
expect selected 1043 "user00000"
sheet cancel
expect closed
SCENARIO

  printf "%10s %10s\n" "key files" "seconds"
  made=0
  for count in "$@"; do
    while [ "$made" -lt "$count" ]; do
      cp "$first" "$work/keys/$(printf "user%05d" "$made").key"
      made=$((made + 1))
    done
    for run in 1 2 3; do
      start=$(date +%s.%N)
      (cd "$work" && wine "$control" --script open.scenario </dev/null >/dev/null)
      end=$(date +%s.%N)
      echo "$start $end"
    done | awk -v count="$count" "{ seconds[NR] = \$2 - \$1 }
      END {
        for (i = 1; i <= 3; i++) for (j = i + 1; j <= 3; j++)
          if (seconds[j] < seconds[i]) { t = seconds[i]; seconds[i] = seconds[j]; seconds[j] = t }
        printf \"%10d %10.2f\n\", count, seconds[2]
      }"
  done
' wine-user-list-speed "$@"
