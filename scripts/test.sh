#!/bin/sh
# Installs what is missing, fuzzes the .reg reader for a minute, then builds
# and runs every test, once in the optimised build and once under
# AddressSanitizer and UBSan.
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh
jobs=$(nproc)

# The .reg reader under libFuzzer for a minute; its log is kept, and shown
# when it finds something.
cmake --preset fuzz
cmake --build --preset fuzz --parallel "$jobs"
mkdir -p build/fuzz/reg-corpus
if ! build/fuzz/tests/fuzz/reg_reader_fuzz -max_total_time=60 -max_len=4096 -dict=tests/fuzz/reg.dict \
    -artifact_prefix=build/fuzz/ build/fuzz/reg-corpus tests/fuzz/reg_reader_corpus 2>build/fuzz/reg_reader.log; then
  tail -n 60 build/fuzz/reg_reader.log
  exit 1
fi
tail -n 1 build/fuzz/reg_reader.log

for preset in release sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
done
