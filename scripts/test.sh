#!/usr/bin/env bash
# Builds everything and runs every test. This is the project's one test
# command (README, .ci/run). First it checks that only platform/ knows the
# host (scripts/check-host-headers.sh), then:
#   1. the normal build and all its tests;
#   2. a second build with the address and undefined-behaviour sanitizers
#      (gcc) running the same tests; any sanitizer report fails it, also one
#      from a program that a test started and whose failure it expected;
#   3. the tests of what runs on several threads, with the thread sanitizer
#      (the encoder codes on threads of its own, the writer packs small
#      members on workers, the reader decodes them, the platform layer's
#      file calls are made from several threads at once, the netmail
#      folder's headers are read on a few, and zavpack deletes one packet's
#      files while it makes the next, writes a packet's message while it
#      packs the packet, and flushes one packet's files while it unpacks the
#      next);
#   4. the fuzz targets (clang, libFuzzer), a few seconds each
#      (ZAV_FUZZ_SECONDS, default 5);
#   5. the Debian package (cpack) and a check of its file list.
# A compiler warning in the normal or the sanitizer build fails the run.
# At the end it lists the tests that were skipped, and why.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
stage() { echo; echo "=== $* (at ${SECONDS} s) ==="; }

# Builds and fails on any compiler warning (the build is kept free of them).
build_without_warnings() {
    local dir="$1"; shift
    local log="$dir/build-output.txt"
    cmake --build "$dir" -j"$jobs" "$@" 2>&1 | tee "$log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
    if grep -E -q 'warning:' "$log"; then
        echo "compiler warnings in $dir:" >&2
        grep -E 'warning:' "$log" | sort -u >&2
        exit 1
    fi
}

# The skipped tests of a ctest run (JUnit file), one line each with the
# reason: the message of a GoogleTest skip, or else the last line the test
# wrote.
skipped_tests() {
    awk '
        function unxml(s) { gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s);
                            gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s); return s }
        /<testcase / {
            name = $0; sub(/.*name="/, "", name); sub(/".*/, "", name)
            notrun = ($0 ~ /status="notrun"/); inout = 0; reason = ""; last = ""; take = 0
        }
        notrun && /<system-out>/ { inout = 1; sub(/.*<system-out>/, "") }
        notrun && inout {
            line = $0; end = sub(/<\/system-out>.*/, "", line)
            if (take && reason == "" && line != "") reason = line
            take = (line ~ /: Skipped$/)
            if (line != "" && line !~ /^\[/) last = line
            if (end) {
                inout = 0
                printf "  %s: %s\n", unxml(name), unxml(reason != "" ? reason : last)
            }
        }
    ' "$1"
}

# Whatever way the run ends, the last lines are the skipped tests of the
# test runs that took place.
report_skipped() {
    local rc=$? dir list
    echo
    echo "=== skipped tests ==="
    for dir in build build-asan; do
        [ -f "$dir/ctest-results.xml" ] || continue
        list="$(skipped_tests "$dir/ctest-results.xml")"
        if [ -z "$list" ]; then
            echo "$dir: none"
        else
            echo "$dir: $(echo "$list" | wc -l)"
            echo "$list"
        fi
    done
    exit "$rc"
}
rm -f build/ctest-results.xml build-asan/ctest-results.xml
trap report_skipped EXIT

stage "host headers and calls only in platform/"
./scripts/check-host-headers.sh

stage "normal build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build_without_warnings build
ctest --test-dir build --output-on-failure -j"$jobs" --output-junit ctest-results.xml

stage "sanitizer build (address, undefined behaviour, leaks) and tests"
CXX=g++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_SANITIZE=ON -DZAV_BENCH=OFF >/dev/null
build_without_warnings build-asan
# Reports go to files as well as failing the process, so that none is lost
# in a child program's captured output.
reports=$PWD/build-asan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86:log_path=$reports/ubsan"
export LSAN_OPTIONS="exitcode=86"
rc=0
ctest --test-dir build-asan --output-on-failure -j"$jobs" --output-junit ctest-results.xml || rc=$?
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

stage "thread sanitizer build of the threaded code and its tests"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_TSAN=ON -DZAV_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target codec_test writer_test ahead_test read_ahead_test threads_test kept_thread_test \
  netmail_test zavpack_pack_test zavpack_unpack_test zavpack_safety_test packet_message_test
TSAN_OPTIONS="halt_on_error=1:exitcode=86" ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
  -R '^(Lh1Encoder|Writer|Ahead|ReadAhead|FilesFromThreads|KeptThread|NetmailFolderTest|PackTest|UnpackTest|SafetyTest|PacketMessageTest)\.' \
  -E 'KeptThread.AForkedChild'  # the sanitizer starts no threads after a fork

stage "fuzz targets, ${ZAV_FUZZ_SECONDS:-5} s each"
./scripts/fuzz.sh "${ZAV_FUZZ_SECONDS:-5}"

stage "Debian package and its contents"
./scripts/check-package.sh build
echo "all stages passed in ${SECONDS} s"
