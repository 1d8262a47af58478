#!/bin/sh
# Installs what is missing; runs each libFuzzer target briefly (FUZZ_SECONDS,
# 20 by default: the .reg reader, imports onto a store, the key-file
# operations, the scenario parser); builds the Debian packages as a user
# would and tests them installed (scripts/debian-package-test.sh); then
# builds and runs every test, once in the optimised build (and
# takes the Qt front-end's screenshots, scripts/qt-screenshots.sh) and once
# under AddressSanitizer and UBSan; then cross-builds both Windows presets and
# runs the 64-bit build's tests and scenarios in Wine (scripts/wine-tests.sh);
# last, the two front-ends' screenshots side by side in build/side-by-side
# (scripts/side-by-side.sh), the pictures of docs/compare-*.png.
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh
jobs=$(nproc)
seconds=${FUZZ_SECONDS:-20}

# Each target's log is kept in build/fuzz, and shown when it finds something;
# what it learns is kept in build/fuzz/NAME-corpus for the next run.
cmake --preset fuzz
cmake --build --preset fuzz --parallel "$jobs"
for target in reg_reader reg_import key_file scenario_parser; do
  program=build/fuzz/tests/fuzz/${target}_fuzz
  set -- -max_total_time="$seconds" -max_len=4096 -artifact_prefix="build/fuzz/$target-"
  [ -f "tests/fuzz/$target.dict" ] && set -- "$@" -dict="tests/fuzz/$target.dict"
  mkdir -p "build/fuzz/$target-corpus"
  set -- "$@" "build/fuzz/$target-corpus"
  [ -d "tests/fuzz/${target}_corpus" ] && set -- "$@" "tests/fuzz/${target}_corpus"
  if ! "$program" "$@" 2>"build/fuzz/$target.log"; then
    tail -n 60 "build/fuzz/$target.log"
    exit 1
  fi
  echo "$target: $(tail -n 1 "build/fuzz/$target.log")"
done

# A user's build: the Debian packages, made with Debian's compiler and flags
# (a warning fails the run), then installed, used, upgraded and removed here.
sh scripts/debian-package-test.sh

for preset in release sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
  # The Qt windows as a user sees them, on a virtual display.
  if [ "$preset" = release ]; then
    xvfb-run -a sh scripts/qt-screenshots.sh build/release/qt-screenshots
  fi
done

sh scripts/wine-tests.sh
sh scripts/side-by-side.sh build/release/qt-screenshots build/windows/screenshots build/side-by-side
