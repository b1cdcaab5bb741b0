#!/bin/bash
# Times two or more builds of zavpack against each other, in turns, on
# files prepared afresh for every run, so that a busy machine weighs on
# all of them alike; prints each build's median wall and processor time.
#
#   pack/bench/compare_runs.sh /P|/U RUNS BIN_DIR... [-- ATTACHES DESTINATIONS]
#
# BIN_DIR is a directory holding a zavpack (build/bin, or a copy of an
# older one). For /U the packets are made by the first build's /P. The
# scratch directories go into $TMPDIR (/dev/shm for a tmpfs).
set -euo pipefail

mode=${1:?"/P or /U"}
runs=${2:?"number of runs"}
shift 2
bins=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    [ -x "$1/zavpack" ] || { echo "no zavpack in $1" >&2; exit 2; }
    bins+=("$(cd "$1" && pwd)")
    shift
done
[ "${1:-}" = "--" ] && shift
attaches=${1:-10000}
destinations=${2:-100}
[ ${#bins[@]} -gt 0 ] || { echo "no zavpack given" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
bench=${ZAVPACK_BENCH:-$here/../../build/bench/zavpack_bench}
[ -x "$bench" ] || bench=$(dirname "$(readlink -f "${bins[0]}/zavpack")")/../bench/zavpack_bench
[ -x "$bench" ] || { echo "zavpack_bench not found; set ZAVPACK_BENCH" >&2; exit 2; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zavpack-compare.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

declare -A walls cpus
TIMEFORMAT='%R %U %S'
for ((i = 0; i < runs; i++)); do
    for bin in "${bins[@]}"; do
        dir=$scratch/run
        rm -rf "$dir"
        "$bench" --prepare "$dir" "$attaches" "$destinations"
        cwd=$dir/SEND/GAME
        if [ "$mode" = /U ]; then
            (cd "$cwd" && ZAV_DRIVES="C=/;G=$dir" "${bins[0]}/zavpack" /P >/dev/null)
            cp "$dir"/SEND/ROUTE/* "$dir/RECV/INBOUND/"
            cwd=$dir/RECV/GAME
        fi
        t=$( { time (cd "$cwd" && ZAV_DRIVES="C=/;G=$dir" "$bin/zavpack" "$mode" >/dev/null); } 2>&1 | tail -1)
        read -r real user sys <<<"$t"
        walls[$bin]+="$real "
        cpus[$bin]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') "
    done
done
rm -rf "$scratch/run"

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for bin in "${bins[@]}"; do
    printf '%-40s %s median %ss wall, %ss processor   (walls: %s)\n' "$bin" "$mode" \
        "$(median <<<"${walls[$bin]}")" "$(median <<<"${cpus[$bin]}")" "${walls[$bin]% }"
done
