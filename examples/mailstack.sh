#!/usr/bin/env bash
# One turn of Zavorra traffic between the two example BBSes through a real
# Linux mail stack: CrashMail II as the tosser, binkd as the mailer, on
# 127.0.0.1 only.
#
#   examples/mailstack.sh [SCRATCH-DIRECTORY]
#
# Copies examples/bbs1 (Sol Station, 1:100/1) and examples/bbs2 (Vega
# Outpost, 1:100/2) into a fresh scratch directory together with their mail
# set-up from examples/mailstack/bbsN (crashmail.prefs, binkd.cfg, and the
# programs' settings file zavorra.conf, which maps G: to the scratch
# directory and asks for host paths in attach subjects), then on each side:
#
#   1. the game's turn (a stand-in writes the transfer files and attaches);
#   2. zavpack /P                   one packet and one message per BBS;
#   3. crashmail SCAN               the message into the outbound;
#   4. binkd                        Sol calls Vega; both send in one session;
#   5. crashmail TOSS               the netmail packets that arrived;
#   6. zavpack /U                   the packets into the inbound directory;
#   7. zavclean                     the packets that were sent;
#   8. the report, and a check that every file arrived intact.
#
# Needs crashmail and binkd (Debian packages crashmail and binkd, installed
# by scripts/install-deps.sh); without them it says so and ends with exit
# code 77. Exit code 0 when the turn went through both ways, 1 otherwise.
# No terminal, no network beyond 127.0.0.1.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
# shellcheck source=SCRIPTDIR/common.sh
. "$here/common.sh"

find_tool() {
    local t
    t="$(command -v "$1" 2>/dev/null || true)"
    [[ -z "$t" && -x "/usr/sbin/$1" ]] && t="/usr/sbin/$1"
    echo "$t"
}
crashmail="$(find_tool crashmail)"
binkd="$(find_tool binkd)"
if [[ -z "$crashmail" || -z "$binkd" ]]; then
    echo "mailstack.sh: needs crashmail and binkd (Debian packages crashmail, binkd); skipped" >&2
    exit 77
fi

# --- the programs -----------------------------------------------------------
ensure_programs mailstack-build.log zavpack zavclean zavconf fakegame

# --- the scratch copy ----------------------------------------------------------
make_scratch zav-mailstack "$@"

# Two free ports on 127.0.0.1 (nothing answers there now).
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
    local p
    while :; do
        p=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
        listening "$p" || { echo "$p"; return; }
    done
}
sol_port="$(free_port)"
vega_port="$(free_port)"
while [[ "$vega_port" == "$sol_port" ]]; do vega_port="$(free_port)"; done

render() {  # template -> file, with the scratch directory and the ports
    sed -e "s|@SCRATCH@|$scratch|g" -e "s|@SOL_PORT@|$sol_port|g" -e "s|@VEGA_PORT@|$vega_port|g" "$1" > "$2"
}
for bbs in bbs1 bbs2; do
    cp -R "$here/$bbs" "$scratch/$bbs"
    mkdir -p "$scratch/$bbs/netmail" "$scratch/$bbs/inbound" "$scratch/$bbs/route"
    for d in outbound packets tmp tmp-inbound bad; do mkdir -p "$scratch/$bbs/mail/$d"; done
    render "$here/mailstack/$bbs/zavorra.conf" "$scratch/$bbs/zavorra.conf"
    render "$here/mailstack/$bbs/crashmail.prefs" "$scratch/$bbs/mail/crashmail.prefs"
    render "$here/mailstack/$bbs/binkd.cfg" "$scratch/$bbs/mail/binkd.cfg"
done
mkdir -p "$scratch/bbs1/veg" "$scratch/bbs2/sol"   # the node directories of NODES.CTL

# The settings come from each game directory's zavorra.conf alone.
unset ZAV_DRIVES ZAV_ATTACH_PATHS ZAV_SETTINGS ZAVPACK_CRASH_AFTER || true

server=""
cleanup() {
    if [[ -n "$server" ]]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -f "$scratch/run.out"
}
trap cleanup EXIT

# Shows a program's lines indented; keeps its exit code in $rc.
run() {
    local dir="$1"; shift
    set +e
    (cd "$dir" && "$@") > "$scratch/run.out" 2>&1 </dev/null
    rc=$?
    set -e
    sed 's/^/    | /' "$scratch/run.out"
    echo "    (exit code $rc)"
}
must() { [[ $rc -eq 0 ]] || { echo "mailstack.sh: $* failed (exit code $rc)" >&2; exit 1; }; }
name_of() { case "$1" in bbs1) echo "Sol Station (bbs1, 1:100/1)" ;; *) echo "Vega Outpost (bbs2, 1:100/2)" ;; esac; }

echo "Scratch directory: $scratch  (drive G:); binkd on 127.0.0.1, ports $sol_port (Sol) and $vega_port (Vega)"
echo
echo "== The settings in force on Sol Station (zavconf)"
run "$scratch/bbs1" "$bin/zavconf"
must "zavconf"
echo

echo "== 1. The game writes this turn's transfer files and netmail"
echo "-- $(name_of bbs1): three files for Vega Outpost"
run "$scratch/bbs1" "$bin/fakegame" 1 3
must "the game's turn on bbs1"
echo "-- $(name_of bbs2): two files for Sol Station"
run "$scratch/bbs2" "$bin/fakegame" 1 2
must "the game's turn on bbs2"
# What must arrive: name and checksum of every transfer file, by destination.
sums() { (cd "$1" && for f in *; do [[ -f "$f" ]] && echo "$(echo "$f" | tr 'A-Z' 'a-z') $(cksum < "$f")"; done | sort); }
want_vega="$(sums "$scratch/bbs1/veg")"
want_sol="$(sums "$scratch/bbs2/sol")"
echo

echo "== 2. zavpack /P"
for bbs in bbs1 bbs2; do
    echo "-- $(name_of $bbs)"
    run "$scratch/$bbs" "$bin/zavpack" /P
    must "zavpack /P on $bbs"
done
echo

echo "== 3. crashmail SCAN: the packet messages into the outbound"
for bbs in bbs1 bbs2; do
    echo "-- $(name_of $bbs)"
    run "$scratch/$bbs/mail" "$crashmail" SETTINGS "$scratch/$bbs/mail/crashmail.prefs" SCAN
    must "crashmail SCAN on $bbs"
    (cd "$scratch/$bbs/mail/outbound" && for f in *; do
        [[ -f "$f" ]] || continue
        echo "    outbound/$f:$(case "$f" in *lo) echo; sed 's/^/        /' "$f" ;; *) echo " $(wc -c < "$f") bytes" ;; esac)"
    done)
done
echo

echo "== 4. binkd: Vega Outpost waits, Sol Station calls; both send in one session"
# Vega's binkd waits for the call. Should another program take the port
# between the choice and binkd's start, the next free port is tried.
for attempt in 1 2 3 4 5; do
    "$binkd" -s -q "$scratch/bbs2/mail/binkd.cfg" > "$scratch/bbs2/mail/binkd.out" 2>&1 </dev/null &
    server=$!
    for _ in $(seq 1 200); do
        listening "$vega_port" && kill -0 "$server" 2>/dev/null && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.05
    done
    listening "$vega_port" && kill -0 "$server" 2>/dev/null && break
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
    vega_port="$(free_port)"
    for bbs in bbs1 bbs2; do render "$here/mailstack/$bbs/binkd.cfg" "$scratch/$bbs/mail/binkd.cfg"; done
done
if [[ -z "$server" ]]; then
    echo "mailstack.sh: binkd of Vega Outpost does not listen on 127.0.0.1" >&2
    cat "$scratch/bbs2/mail/binkd.out" "$scratch/bbs2/mail/binkd.log" >&2 2>/dev/null || true
    exit 1
fi
run "$scratch/bbs1/mail" timeout 60 "$binkd" -p -q -P 1:100/2 "$scratch/bbs1/mail/binkd.cfg"
must "the call of binkd"
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
server=""
grep -h -E 'sending|rcvd:|received|sent:' "$scratch/bbs1/mail/binkd.log" 2>/dev/null | sed 's/^/    sol binkd: /' || true
echo

echo "== 5. crashmail TOSS: the netmail packets that arrived"
for bbs in bbs1 bbs2; do
    echo "-- $(name_of $bbs)"
    run "$scratch/$bbs/mail" "$crashmail" SETTINGS "$scratch/$bbs/mail/crashmail.prefs" TOSS
    must "crashmail TOSS on $bbs"
done
echo

echo "== 6. zavpack /U"
for bbs in bbs1 bbs2; do
    echo "-- $(name_of $bbs)"
    run "$scratch/$bbs" "$bin/zavpack" /U
    must "zavpack /U on $bbs"
done
echo

echo "== 7. zavclean"
for bbs in bbs1 bbs2; do
    echo "-- $(name_of $bbs)"
    run "$scratch/$bbs" "$bin/zavclean"
    must "zavclean on $bbs"
done
echo

# --- the report ---------------------------------------------------------------
echo "== 8. What arrived where"
for bbs in bbs1 bbs2; do
    echo "-- $(name_of $bbs), inbound directory G:\\${bbs^^}\\INBOUND\\"
    found=0
    for f in "$scratch/$bbs/inbound"/*; do
        [[ -e "$f" ]] || continue
        found=$((found + 1))
        printf '    %-14s %6d bytes  %s\n' "$(basename "$f")" "$(wc -c < "$f")" "$(head -n 1 "$f" | tr -d '\r')"
    done
    [[ $found -gt 0 ]] || echo "    (nothing)"
done
for bbs in bbs1 bbs2; do
    echo "-- $(name_of $bbs): $(ls "$scratch/$bbs/netmail" | grep -ci '\.msg$' || true) netmail messages left," \
         "$(find "$scratch/$bbs/route" -type f | wc -l) packets in route/," \
         "$(find "$scratch/$bbs/mail/outbound" -type f ! -name "*.try" | wc -l) files waiting in the outbound"
done
[[ -f "$scratch/bbs1/mail/crashmail.stats" ]] && echo "-- CrashMail statistics of Sol Station: $scratch/bbs1/mail/crashmail.stats (crashstats)"
echo

got_vega="$(sums "$scratch/bbs2/inbound" | grep -v '\.pkt ' || true)"
got_sol="$(sums "$scratch/bbs1/inbound" | grep -v '\.pkt ' || true)"
ok=1
if [[ "$got_vega" != "$want_vega" ]]; then
    echo "Vega Outpost did not receive Sol Station's files intact:" >&2
    diff <(echo "$want_vega") <(echo "$got_vega") >&2 || true
    ok=0
fi
if [[ "$got_sol" != "$want_sol" ]]; then
    echo "Sol Station did not receive Vega Outpost's files intact:" >&2
    diff <(echo "$want_sol") <(echo "$got_sol") >&2 || true
    ok=0
fi
if [[ $ok -eq 1 ]]; then
    echo "The turn went through both ways: $(echo "$want_vega" | wc -l) files to Vega Outpost," \
         "$(echo "$want_sol" | wc -l) to Sol Station, each intact."
    exit 0
fi
echo "Logs: $scratch/bbs*/mail/crashmail.log, binkd.log" >&2
exit 1
