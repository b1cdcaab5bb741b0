#!/usr/bin/env bash
# One turn of Zavorra traffic between two linked BBSes, both ways.
#
#   examples/run.sh [SCRATCH-DIRECTORY]
#
# Copies the two example game directories (bbs1: Sol Station, 1:100/1;
# bbs2: Vega Outpost, 1:100/2) into a fresh scratch directory (a new one
# under $TMPDIR when none is given; the shipped examples are never changed),
# lets a stand-in for the game write this turn's transfer files and their
# netmail on each side, runs "zavpack /P" on each side, carries each packet
# to the other side's inbound directory as a mailer would (found through the
# netmail messages' subjects), runs "zavpack /U" there, and reports what
# arrived where.
#
# The game directories name their folders by DOS paths on drive G:
# (G:\BBS1\NETMAIL\ ...); the drive table maps G: to the scratch directory:
#   ZAV_DRIVES="C=/;G=<scratch>"
#
# The programs are built into build/ at the top of the repository when
# needed (or taken from $ZAV_BIN_DIR when that holds them).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
# shellcheck source=SCRIPTDIR/common.sh
. "$here/common.sh"

# --- the programs -----------------------------------------------------------
ensure_programs examples-build.log zavpack fakegame

# --- the scratch copy ----------------------------------------------------------
make_scratch zav-example "$@"
for bbs in bbs1 bbs2; do
    cp -R "$here/$bbs" "$scratch/$bbs"
    mkdir -p "$scratch/$bbs/netmail" "$scratch/$bbs/inbound" "$scratch/$bbs/route"
done
mkdir -p "$scratch/bbs1/veg" "$scratch/bbs2/sol"   # the node directories of NODES.CTL

export ZAV_DRIVES="C=/;G=$scratch"
unset ZAV_ATTACH_PATHS ZAVPACK_CRASH_AFTER || true

# Shows a program's lines indented; keeps its exit code in $rc.
run() {
    local dir="$1"; shift
    set +e
    (cd "$dir" && "$@") > "$scratch/run.out" 2>&1
    rc=$?
    set -e
    sed 's/^/    | /' "$scratch/run.out"
    echo "    (exit code $rc)"
}

# --- the turn --------------------------------------------------------------
echo "Scratch directory: $scratch  (drive G:)"
echo
echo "== The game writes this turn's transfer files and netmail"
echo "-- Sol Station (bbs1, 1:100/1): three files for Vega Outpost"
run "$scratch/bbs1" "$bin/fakegame" 1 3
echo "-- Vega Outpost (bbs2, 1:100/2): two files for Sol Station"
run "$scratch/bbs2" "$bin/fakegame" 1 2
echo

echo "== zavpack /P on each side"
for bbs in bbs1 bbs2; do
    echo "-- $bbs"
    run "$scratch/$bbs" "$bin/zavpack" /P
    [[ $rc -eq 0 ]] || { echo "zavpack /P failed on $bbs" >&2; exit 1; }
done
echo

# --- the mailer --------------------------------------------------------------
# A stored message: from-name at 0, subject at 72 (zero-terminated), the
# destination node, net and zone at 166, 174 and 176, the attribute at 186.
field() { dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr -d '\0'; }
word() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }
inbound_of() {
    case "$1" in
        1:100/1) echo "$scratch/bbs1/inbound" ;;
        1:100/2) echo "$scratch/bbs2/inbound" ;;
        *) echo "" ;;
    esac
}
# The host file a DOS path on G: names (any letter case).
host_file() {
    local rest="${1#[Gg]:}"
    rest="${rest//\\//}"
    find "$scratch" -ipath "$scratch$rest" -type f 2>/dev/null | head -n 1
}

echo "== The mailer carries the packets"
carried=0
for bbs in bbs1 bbs2; do
    for msg in "$scratch/$bbs/netmail"/*.msg; do
        [[ -e "$msg" ]] || continue
        attr="$(word "$msg" 186)"
        (( (attr & 16) != 0 )) || continue                      # file attached
        subject="$(field "$msg" 72 72)"
        subject="${subject#^}"
        dest="$(word "$msg" 176):$(word "$msg" 174)/$(word "$msg" 166)"
        file="$(host_file "$subject")"
        target="$(inbound_of "$dest")"
        if [[ -z "$file" || -z "$target" ]]; then
            echo "    $bbs/netmail/$(basename "$msg"): cannot deliver $subject to $dest"
            continue
        fi
        cp "$file" "$target/"
        echo "    $bbs/netmail/$(basename "$msg"): $subject -> $dest, into ${target#"$scratch"/}/"
        # Sent: kill-file-sent removes the packet, kill-sent the message.
        rm -f "$file" "$msg"
        carried=$((carried + 1))
    done
done
echo "    ($carried packets carried)"
echo

echo "== zavpack /U on each side"
for bbs in bbs1 bbs2; do
    echo "-- $bbs"
    run "$scratch/$bbs" "$bin/zavpack" /U
    [[ $rc -eq 0 ]] || { echo "zavpack /U failed on $bbs" >&2; exit 1; }
done
echo

# --- the report ---------------------------------------------------------------
echo "== What arrived where"
for bbs in bbs1 bbs2; do
    case "$bbs" in bbs1) name="Sol Station (1:100/1)" ;; *) name="Vega Outpost (1:100/2)" ;; esac
    echo "-- $name, inbound directory G:\\${bbs^^}\\INBOUND\\"
    found=0
    for f in "$scratch/$bbs/inbound"/*; do
        [[ -e "$f" ]] || continue
        found=$((found + 1))
        printf '    %-14s %6d bytes  %s\n' "$(basename "$f")" "$(wc -c < "$f")" "$(head -n 1 "$f" | tr -d '\r')"
    done
    [[ $found -gt 0 ]] || echo "    (nothing)"
done
echo
echo "Left in the netmail folders: $(ls "$scratch/bbs1/netmail" "$scratch/bbs2/netmail" | grep -ci '\.msg$' || true) messages;" \
     "packets waiting: $(find "$scratch" -ipath '*/route/*' -type f | wc -l)."
rm -f "$scratch/run.out"
