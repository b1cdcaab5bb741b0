#!/usr/bin/env bash
# How much processor time a door uses while it waits ten seconds for a key:
# zavedit is started as a door with a caller on a TCP connection, led past
# its banner to the letter prompt, and left waiting there; the user and
# system time it used over the wait is read from /proc. Then the same for
# the sysop at the console (keys on a pipe that stays open).
#
#   scripts/door-idle-cpu.sh [build-dir] [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-10}
zavedit=$build/bin/zavedit
[ -x "$zavedit" ] || { echo "no $zavedit: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${keep:-}" ] && cat "$work"/*.out; rm -rf "$work"' EXIT
mkdir -p "$work/game" "$work/node1"
cp "$here/examples/door/DORINFO1.DEF" "$work/node1/"
# One empire of 616 bytes is enough for the list.
{ printf '\x04Test'; head -c 31 /dev/zero; printf '\x04Test'; head -c 35 /dev/zero; printf 'A'
  head -c 535 /dev/zero; } > "$work/game/zav.dat"

ticks=$(getconf CLK_TCK)
cpu_us() {  # time the process spent on a processor, in microseconds
    local f
    if [ -r "/proc/$1/schedstat" ]; then  # the scheduler's own count, in nanoseconds
        read -r -a f < "/proc/$1/schedstat"
        echo $(( f[0] / 1000 ))
    else  # user + system time, in clock ticks
        read -r -a f < "/proc/$1/stat"
        echo $(( (f[13] + f[14]) * 1000000 / ticks ))
    fi
}

measure() {  # pid label
    local before after
    before=$(cpu_us "$1")
    sleep "$seconds"
    after=$(cpu_us "$1")
    awk -v label="$2" -v us=$((after - before)) -v s="$seconds" \
        'BEGIN { printf "%-36s %8.1f ms of processor time in %d s (%.3f %%)\n", label, us / 1000, s, us / (s * 10000) }'
}

# The door, waiting for a caller on a port of its own.
port=$((20000 + RANDOM % 20000))
(cd "$work/game" && ZAV_FOSSIL_PORT1=tcp-listen:127.0.0.1:$port exec "$zavedit" "$work/node1" \
    < /dev/null > "$work/door.out" 2>&1) &
door=$!
for _ in $(seq 100); do
    { exec 3<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null && break
    sleep 0.05
done
printf '\r' >&3          # past the banner: the letter prompt waits
sleep 1
measure "$door" "door, caller on TCP, key wait:"
exec 3>&-
wait "$door" || true

# The sysop at the console.
mkfifo "$work/keys"
(cd "$work/game" && exec "$zavedit" < "$work/keys" > "$work/local.out" 2>&1) &
local_pid=$!
exec 4>"$work/keys"
printf '\r' >&4
sleep 1
measure "$local_pid" "console, keys on a pipe, key wait:"
printf '\x1b' >&4
exec 4>&-
wait "$local_pid" || true
