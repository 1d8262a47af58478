#!/bin/sh
# Runs one scenario against a registry and a key directory of its own:
#   run-scenario.sh KESKADE-CONTROL KESKADE-REG FILE.scenario [KESKADE-CONTROL.EXE]
# A fresh folder holds the registry file (KESKADE_REGISTRY) with the product
# key, whose KeyDir names an empty key directory. The scenario's texts name
# both through ${KEYDIR} and ${WORKDIR}, and join names to them with ${SEP},
# the platform's path separator, so that one file serves every platform.
# When FILE.setup.sh lies beside the scenario it runs first, with those
# variables, KESKADE_REG (the registry tool), PRODUCT_KEY and SCENARIO_DIR
# (the scenario's folder, for prepared files) in its environment, to change
# the registry or place files. Both run in the fresh folder, so relative
# paths land there. The folder is removed afterwards; the status is the
# scenario's.
#
# With KESKADE-CONTROL.EXE the scenario plays in Wine (the prefix that
# WINEPREFIX names, on the display that DISPLAY names): the set-up runs on
# Linux as above, the product key it left moves into Wine's registry with
# its paths in Windows form, and so do KEYDIR, WORKDIR and SEP.
#
# With SCENARIO_BACKEND=qt in the environment the scenario plays on the Qt
# front-end instead of the headless one (keskade-control --backend qt), on
# Qt's offscreen platform unless QT_QPA_PLATFORM names another, with a
# runtime folder of its own.
#
# A scenario that can only hold on one platform says so on its first line,
# "# only on POSIX: WHY" or "# only on Windows: WHY"; elsewhere it is
# skipped with status 77 and the reason printed.
set -eu
absolute() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }
control=$(absolute "$1")
KESKADE_REG=$(absolute "$2")
scenario=$(absolute "$3")
windows_control=${4:+$(absolute "$4")}
SCENARIO_DIR=$(dirname "$scenario")

platform=POSIX
[ -z "$windows_control" ] || platform=Windows
only=$(sed -n '1s/^# only on \([A-Za-z]*\): \(.*\)$/\1: \2/p' "$scenario")
if [ -n "$only" ] && [ "${only%%:*}" != "$platform" ]; then
  echo "skipped on $platform: only on $only"
  exit 77
fi

WORKDIR=$(mktemp -d "${TMPDIR:-/tmp}/keskade-scenario-XXXXXX")
trap 'rm -rf "$WORKDIR"' EXIT
KESKADE_REGISTRY=$WORKDIR/hklm.reg
KEYDIR=$WORKDIR/keys
SEP=/
. "$(dirname "$0")/../../scripts/product-key.sh"
export WORKDIR KESKADE_REGISTRY KEYDIR SEP KESKADE_REG PRODUCT_KEY SCENARIO_DIR

mkdir -m 700 "$KEYDIR"
"$KESKADE_REG" add "$PRODUCT_KEY" /v KeyDir /d "$KEYDIR" >/dev/null

setup=${scenario%.scenario}.setup.sh
if [ -f "$setup" ]; then
  (cd "$WORKDIR" && sh -eu "$setup") || { echo "run-scenario.sh: the set-up $setup failed" >&2; exit 1; }
fi

status=0
if [ -z "$windows_control" ]; then
  set -- --backend "${SCENARIO_BACKEND:-headless}"
  if [ "${SCENARIO_BACKEND:-}" = qt ]; then
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    XDG_RUNTIME_DIR=$WORKDIR/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    export QT_QPA_PLATFORM XDG_RUNTIME_DIR
  fi
  (cd "$WORKDIR" && "$control" "$@" --script "$scenario" </dev/null) || status=$?
  exit "$status"
fi

# The registry file is in the registry editor's format already; its values
# that hold absolute paths (Wine's drive Z: is the root) change to Windows
# form, with the file's escapes.
awk 'index($0, "\"=\"/") {
  at = index($0, "\"=\"/") + 3
  path = substr($0, at)
  gsub("/", "\\\\\\\\", path)
  $0 = substr($0, 1, at - 1) "Z:" path
} { print }' "$KESKADE_REGISTRY" >"$WORKDIR/windows.reg"
windows_workdir=$(winepath -w "$WORKDIR")
wine reg delete "$PRODUCT_KEY" /f >/dev/null 2>&1 || true
wine regedit /S "$(winepath -w "$WORKDIR/windows.reg")"
(
  cd "$WORKDIR"
  KEYDIR=$(winepath -w "$KEYDIR") WORKDIR=$windows_workdir SEP='\' \
    wine "$windows_control" --script "$(winepath -w "$scenario")" </dev/null
) || status=$?
wine reg delete "$PRODUCT_KEY" /f >/dev/null 2>&1 || true
exit "$status"
