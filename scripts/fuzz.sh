#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour
# sanitizers) and runs each over its seed corpus for a given time.
#
#   scripts/fuzz.sh [-j PARALLEL] [SECONDS] [TARGET...]
#
# SECONDS per target (default 5); TARGET names (default: all, see
# build-fuzz/fuzz/targets.txt); PARALLEL targets at once (default half the
# cores, at most 4). Extra libFuzzer flags can be given in FUZZ_FLAGS, the
# build folder in ZAV_FUZZ_BUILD (default build-fuzz).
#
# Each target grows its own corpus in <build>/fuzz-work/<target> (kept from
# run to run); the seeds in the source tree are only read. A crash, overread,
# undefined behaviour, leak or hang fails the run: the input is kept in
# <build>/fuzz-findings/ and the message says how to replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=5
parallel=$(( $(nproc) / 2 ))
[ "$parallel" -lt 1 ] && parallel=1
[ "$parallel" -gt 4 ] && parallel=4
while getopts "j:h" opt; do
  case $opt in
    j) parallel=$OPTARG ;;
    *) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
wanted=("$@")

build=${ZAV_FUZZ_BUILD:-build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_FUZZ=ON -DZAV_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzzers -j"$jobs" >/dev/null

list=$build/fuzz/targets.txt
if [ ! -s "$list" ]; then
  echo "fuzz: no fuzz targets" >&2
  exit 1
fi

# The targets to run: name, seed corpus, shared test data folders.
declare -A corpusOf extraOf
order=()
while IFS=$'\t' read -r stem corpus extra; do
  [ -n "$stem" ] || continue
  corpusOf[$stem]=$corpus
  extraOf[$stem]=$extra
  order+=("$stem")
done <"$list"
if [ ${#wanted[@]} -gt 0 ]; then
  for t in "${wanted[@]}"; do
    if [ -z "${corpusOf[$t]+x}" ]; then
      echo "fuzz: no target $t (there are: ${order[*]})" >&2
      exit 2
    fi
  done
  order=("${wanted[@]}")
fi

work=$build/fuzz-work
findings=$build/fuzz-findings
logs=$build/fuzz-logs
mkdir -p "$work" "$findings" "$logs"
# Scratch files of the targets go to memory where there is some to spare.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch=$(mktemp -d /dev/shm/zavfuzz.XXXXXX)
else
  scratch=$(mktemp -d "$build/fuzz-tmp.XXXXXX")
fi
marker=$logs/.started
touch "$marker"

pids=()
cleanup() {
  # Each run is a subshell with the fuzzer as its child: stop both.
  for p in "${pids[@]+"${pids[@]}"}"; do
    pkill -TERM -P "$p" 2>/dev/null || true
    kill "$p" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

run_one() {
  local stem=$1
  local corpus=${corpusOf[$stem]}
  local dirs=("$work/$stem")
  mkdir -p "$work/$stem" "$scratch/$stem"
  [ -d "$corpus" ] && dirs+=("$corpus")
  local e
  IFS=$'\t' read -r -a extras <<<"${extraOf[$stem]}"
  for e in "${extras[@]}"; do [ -d "$e" ] && dirs+=("$e"); done
  local flags=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -close_fd_mask=1
               -artifact_prefix="$findings/$stem-")
  local dict=${corpus%/corpus/*}/$stem.dict
  [ -f "$dict" ] && flags+=(-dict="$dict")
  # shellcheck disable=SC2086
  (cd "$logs" && TMPDIR=$scratch/$stem exec "$build/fuzz/$stem" "${flags[@]}" ${FUZZ_FLAGS:-} "${dirs[@]}") \
    >"$logs/$stem.log" 2>&1
}

echo "fuzz: ${#order[@]} targets, ${seconds} s each, $parallel at once (logs in $logs)"
active=0
for stem in "${order[@]}"; do
  if [ "$active" -ge "$parallel" ]; then
    wait -n || true
    active=$((active - 1))
  fi
  rm -f "$logs/$stem.rc"
  ( trap - EXIT INT TERM; set +e; run_one "$stem"; echo $? >"$logs/$stem.rc" ) &
  pids+=($!)
  active=$((active + 1))
done
wait || true

failed=()
for stem in "${order[@]}"; do
  rc=$(cat "$logs/$stem.rc" 2>/dev/null || echo 1)
  log=$logs/$stem.log
  if [ "$rc" = 0 ]; then
    line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
    echo "fuzz: $stem: no findings (${line:-no summary})"
  else
    failed+=("$stem")
    echo "fuzz: FINDING in $stem (exit $rc); log $log:" >&2
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written|DEATH|deadly' "$log" | head -20 >&2 || true
    found=$(find "$findings" -name "$stem-*" -newer "$marker" 2>/dev/null || true)
    for f in $found; do
      echo "fuzz:   input kept in $f; replay with: $build/fuzz/$stem $f" >&2
    done
    [ -n "$found" ] || tail -30 "$log" >&2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all ${#order[@]} targets ran ${seconds} s without findings"
