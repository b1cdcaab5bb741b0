# What the example scripts share; sourced by them after setting $root.

# ensure_programs LOG NAME... : $bin becomes a directory holding the
# programs named, $ZAV_BIN_DIR when it holds them all, else the project's
# build directory, built (for those targets) when needed; on a failed build
# the end of the log LOG (in the build directory) is shown and the script
# ends with exit code 1.
ensure_programs() {
    local log="$root/build/$1"
    shift
    bin="${ZAV_BIN_DIR:-}"
    local p
    for p in "$@"; do
        [[ -n "$bin" && -x "$bin/$p" ]] || { bin=""; break; }
    done
    [[ -n "$bin" ]] && return 0
    bin="$root/build/bin"
    mkdir -p "$root/build"
    local jobs
    jobs="$(nproc 2>/dev/null || echo 2)"
    (( jobs <= 8 )) || jobs=8
    if ! { cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
           cmake --build "$root/build" -j"$jobs" --target "$@"; } >"$log" 2>&1; then
        echo "The build failed; see $log" >&2
        tail -n 30 "$log" >&2
        exit 1
    fi
}

# make_scratch PREFIX [DIR] : $scratch becomes DIR (made when missing; it must
# be empty) or a new directory PREFIX.XXXXXX in $TMPDIR (else /tmp).
make_scratch() {
    if [[ $# -ge 2 ]]; then
        scratch="$2"
        mkdir -p "$scratch"
        if [[ -n "$(ls -A "$scratch")" ]]; then
            echo "$scratch is not empty" >&2
            exit 1
        fi
        scratch="$(cd "$scratch" && pwd)"
    else
        scratch="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
    fi
}
