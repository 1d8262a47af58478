#!/bin/sh
# Runs one scenario against a registry and a key directory of its own:
#   run-scenario.sh KESKADE-CONTROL KESKADE-REG FILE.scenario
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
set -eu
absolute() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }
control=$(absolute "$1")
KESKADE_REG=$(absolute "$2")
scenario=$(absolute "$3")
SCENARIO_DIR=$(dirname "$scenario")

WORKDIR=$(mktemp -d "${TMPDIR:-/tmp}/keskade-scenario-XXXXXX")
trap 'rm -rf "$WORKDIR"' EXIT
KESKADE_REGISTRY=$WORKDIR/hklm.reg
KEYDIR=$WORKDIR/keys
SEP=/
. "$(dirname "$0")/../../scripts/product-key.sh"
export WORKDIR KESKADE_REGISTRY KEYDIR SEP KESKADE_REG PRODUCT_KEY SCENARIO_DIR

mkdir "$KEYDIR"
"$KESKADE_REG" add "$PRODUCT_KEY" /v KeyDir /d "$KEYDIR" >/dev/null

setup=${scenario%.scenario}.setup.sh
if [ -f "$setup" ]; then
  (cd "$WORKDIR" && sh -eu "$setup") || { echo "run-scenario.sh: the set-up $setup failed" >&2; exit 1; }
fi

status=0
(cd "$WORKDIR" && "$control" --script "$scenario" </dev/null) || status=$?
exit "$status"
