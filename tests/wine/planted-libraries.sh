#!/bin/sh
# Libraries planted beside keskade-control.exe under the names of system
# libraries that the applet loads while it runs (NETAPI32.DLL, for the slow
# poll of the random pool) or imports (bcrypt.dll) do not run in it when a
# user is made without a seed file; nor does a library planted beside the
# host as keskade.cpl when the command line names the applet bare, which is
# the file in the current folder. Each planted library writes NAME.loaded
# beside itself as it loads; a plain LoadLibraryA of the bare names from the
# host's folder, under the same settings, loads every one of them
# (bare_name_probe.exe), so the checks cannot pass for want of a planted
# library.
#   planted-libraries.sh KESKADE-CONTROL.EXE KESKADE.CPL BARE-NAME-PROBE.EXE PLANTED.DLL...
# Runs in the Wine prefix that WINEPREFIX names, on the display DISPLAY names.
set -eu
control=$1
applet=$2
probe=$3
shift 3
. "$(dirname "$0")/../../scripts/product-key.sh"
. "$(dirname "$0")/../../scripts/wine-work-folder.sh"
host=$work/host
mkdir "$host"
cp "$control" "$applet" "$probe" "$@" "$host"
host_control=$host/$(basename "$control")

# Wine's builtins of the planted names come only after a native library
# found on the search path, as on Windows, where neither name is a KnownDLL.
names=
overrides=
for planted in "$@"; do
  name=$(basename "$planted")
  names="$names $name"
  overrides="$overrides${overrides:+,}${name%.*}"
done
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}$overrides=n,b"
export WINEDLLOVERRIDES

markers() { find "$1" -maxdepth 1 -iname '*.loaded'; }
# Fails, naming each planted library that ran and the program it ran in,
# when FOLDER holds markers.
no_markers() {
  loaded=$(markers "$1")
  [ -n "$loaded" ] || return 0
  printf '%s\n' "$loaded" | while read -r marker; do
    printf 'planted-libraries.sh: the planted %s ran in %s\n' "$(basename "$marker" .loaded)" \
      "$(cat "$marker")" >&2
  done
  return 1
}

# shellcheck disable=SC2086 # one argument a name
wine "$host/$(basename "$probe")" $names
if [ "$(markers "$host" | wc -l)" -ne $# ]; then
  echo "planted-libraries.sh: not every planted library loaded by its bare name:" "$(markers "$host")" >&2
  exit 1
fi
markers "$host" | while read -r marker; do rm "$marker"; done

password=a-password-for-the-planted-test
cat >"$work/new-user.scenario" <<SCENARIO
dblclk
tab 1
click 1020
type 1036 "Planted"
type 1037 "Tessorin"
type 1038 "$password"
type 1039 "$password"
click 1
expect box "New user Planted added successfully" "Vorlane  Keskade" 0
box ok
sheet ok
expect closed
SCENARIO
(cd "$work" && wine "$host_control" --script new-user.scenario </dev/null)
[ -f "$work/keys/Planted.key" ] || { echo "planted-libraries.sh: no key file was made" >&2; exit 1; }
no_markers "$host"

# A copy of the host with a planted keskade.cpl beside it, run from the
# host's folder, which holds the applet.
decoy=$work/decoy
mkdir "$decoy"
cp "$control" "$decoy"
cp "$1" "$decoy/keskade.cpl"
printf 'dblclk\nexpect window "Vorlane Keskade Configuration"\nsheet cancel\nexpect closed\n' \
  >"$work/open.scenario"
(cd "$host" && wine "$decoy/$(basename "$control")" --script ../open.scenario keskade.cpl </dev/null)
no_markers "$decoy"
