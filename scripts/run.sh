#!/bin/sh
# Installs what is missing, builds, and runs the primitives' benchmark.
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh
cmake --preset release
cmake --build --preset release --parallel "$(nproc)"
exec build/release/bench/crypto_bench "$@"
