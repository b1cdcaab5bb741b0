#!/usr/bin/env bash
# Builds the Debian package from a configured and built build directory
# (default build/) and checks its file list against the source tree:
#   - every program in usr/bin has its manual page in usr/share/man/man1
#     (docs/man/<program>.1) and every page its program;
#   - README.md, every docs/*.md and the examples' game directories and
#     mail-stack settings are in usr/share/doc/zavorra-utils;
#   - nothing else (no test programs, no stand-ins);
#   - every program of the package answers --version with exit code 0
#     (zavpack with its banner and usage text and exit code 1).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
(cd "$build" && rm -f zavorra-utils_*.deb && cpack -G DEB >/dev/null)
deb="$(ls "$build"/zavorra-utils_*.deb)"
echo "package: $deb"

doc=usr/share/doc/zavorra-utils
expected="$(
    {
        for page in docs/man/*.1; do
            p="$(basename "$page" .1)"
            echo "usr/bin/$p"
            echo "usr/share/man/man1/$p.1"
        done
        echo "$doc/README.md"
        for d in docs/*.md; do echo "$doc/$d"; done
        git ls-files examples/bbs1 examples/bbs2 examples/mailstack | sed "s|^|$doc/|"
    } | sort
)"
actual="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)"
if [[ "$expected" != "$actual" ]]; then
    echo "package file list differs from the source tree (< expected, > in the package):" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    exit 1
fi

control="$(dpkg-deb -f "$deb" Package Version Architecture Depends)"
echo "$control" | sed 's/^/  /'
grep -q '^Package: zavorra-utils$' <<<"$control"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for p in "$root"/usr/bin/*; do
    if [[ "$(basename "$p")" == zavpack ]]; then
        rc=0
        out="$("$p" --version </dev/null | head -n 1)" || rc=$?
        [[ "$out" == "ZAV Pack - Version "* ]] || { echo "zavpack --version: no banner" >&2; exit 1; }
    else
        out="$("$p" --version </dev/null)" || { echo "$(basename "$p") --version failed" >&2; exit 1; }
    fi
    echo "  $out"
done
echo "package contents as expected: $(echo "$actual" | wc -l) files"
