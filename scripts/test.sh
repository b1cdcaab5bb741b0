#!/usr/bin/env bash
# Builds everything and runs every test. This is the project's one test
# command (README, .ci/run):
#   1. the normal build and all its tests;
#   2. a second build with the address and undefined-behaviour sanitizers
#      (gcc) running the same tests; any sanitizer report fails it, also one
#      from a program that a test started and whose failure it expected;
#   3. the LZH codec's tests with the thread sanitizer (the encoder codes
#      on a second thread);
#   4. the fuzz targets (clang, libFuzzer), a few seconds each
#      (ZAV_FUZZ_SECONDS, default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
stage() { echo; echo "=== $* (at ${SECONDS} s) ==="; }

stage "normal build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

stage "sanitizer build (address, undefined behaviour, leaks) and tests"
CXX=g++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_SANITIZE=ON -DZAV_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
# Reports go to files as well as failing the process, so that none is lost
# in a child program's captured output.
reports=$PWD/build-asan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86:log_path=$reports/ubsan"
export LSAN_OPTIONS="exitcode=86"
rc=0
ctest --test-dir build-asan --output-on-failure -j"$jobs" || rc=$?
# A file holds a report when it names an error or a summary; anything else
# is a note of the run-time (e.g. LeakSanitizer unable to stop a thread of
# a process that was ending), shown but not a failure.
found=0
for f in "$reports"/*; do
  [ -e "$f" ] || continue
  if grep -qE 'ERROR: |runtime error|^SUMMARY: ' "$f"; then
    echo "--- sanitizer report $f" >&2
    found=1
  else
    echo "--- sanitizer note $f" >&2
  fi
  cat "$f" >&2
done
if [ "$found" -ne 0 ]; then
  echo "sanitizer build: reports above" >&2
  rc=1
fi
[ "$rc" -eq 0 ] || exit "$rc"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

stage "thread sanitizer build of the LZH codec and its tests"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_TSAN=ON -DZAV_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target codec_test writer_test
TSAN_OPTIONS="halt_on_error=1:exitcode=86" ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
  -R '^(Lh1Encoder|Writer)\.'

stage "fuzz targets, ${ZAV_FUZZ_SECONDS:-5} s each"
./scripts/fuzz.sh "${ZAV_FUZZ_SECONDS:-5}"
echo "all stages passed in ${SECONDS} s"
