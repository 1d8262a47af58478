#!/bin/sh
# Installs what is missing, builds, and opens the applet in the headless
# console, against a demo registry and key directory made on the first run
# (build/demo). Arguments go to keskade-control instead of --console.
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh
cmake --preset release
cmake --build --preset release --parallel "$(nproc)"

demo=$PWD/build/demo
KESKADE_REGISTRY=$demo/hklm.reg
export KESKADE_REGISTRY
mkdir -p "$demo/keys"
if [ ! -f "$KESKADE_REGISTRY" ]; then
  key='HKLM\Software\Tessorin\Vorlane Keskade\1.0'
  build/release/keskade-reg add "$key" /v KeyDir /d "$demo/keys" >/dev/null
  build/release/keskade-reg add "$key" /v Name /d "Demo User" >/dev/null
  build/release/keskade-reg add "$key" /v Company /d "Demo Company" >/dev/null
fi

if [ $# -eq 0 ]; then
  echo "Scenario commands drive the sheet (tab 1, click ID, type ID \"TEXT\", sheet ok, ...);" >&2
  echo "end of input (Ctrl-D) ends the console." >&2
  set -- --console
fi
exec build/release/keskade-control "$@"
