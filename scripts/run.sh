#!/bin/sh
# Installs what is missing, builds, and opens the applet against a demo
# registry and key directory made on the first run (build/demo): in a window
# on the display, or without one in the headless console. Arguments go to
# keskade-control instead.
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh
cmake --preset release
cmake --build --preset release --parallel "$(nproc)"

demo=$PWD/build/demo
KESKADE_REGISTRY=$demo/hklm.reg
export KESKADE_REGISTRY
mkdir -p -m 700 "$demo/keys"
if [ ! -f "$KESKADE_REGISTRY" ]; then
  . scripts/product-key.sh
  build/release/keskade-reg add "$PRODUCT_KEY" /v KeyDir /d "$demo/keys" >/dev/null
  build/release/keskade-reg add "$PRODUCT_KEY" /v Name /d "Demo User" >/dev/null
  build/release/keskade-reg add "$PRODUCT_KEY" /v Company /d "Demo Company" >/dev/null
fi

if [ $# -eq 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Scenario commands drive the sheet (tab 1, click ID, type ID \"TEXT\", sheet ok, ...): help lists" >&2
  echo "them; the end of input (Ctrl-D) closes every open window as Cancel would." >&2
  set -- --console
fi
exec build/release/keskade-control "$@"
