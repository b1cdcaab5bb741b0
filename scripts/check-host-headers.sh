#!/usr/bin/env bash
# Keeps the host behind the platform layer: fails, naming each file and
# line, where code outside platform/ includes a host header (POSIX, Linux)
# or calls the host directly (the environment, process ids, _exit, errno).
# Tests, fuzz targets, benchmarks and the test helpers may; they stand
# outside the programs and drive them from the host's side.
set -euo pipefail
cd "$(dirname "$0")/.."

headers='unistd|fcntl|dirent|termios|poll|signal|pthread|dlfcn|pwd|grp|errno|spawn|utime|syslog|netdb|ifaddrs|pty|utmp|(sys|arpa|netinet|linux)/[a-z_/]+'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*<(${headers})\\.h>|#[[:space:]]*include[[:space:]]*<c(errno|signal)>|\\b(getenv|secure_getenv|setenv|unsetenv|putenv|_exit|_Exit|getpid|getppid|fork|execv[pe]?|execl[pe]?|popen)[[:space:]]*\\(|\\berrno\\b"

found=0
while IFS= read -r file; do
    case "$file" in
        platform/*|testsupport/*|*/tests/*|*/fuzz/*|*/bench/*) continue ;;
    esac
    if hits=$(grep -n -E "$pattern" "$file" | grep -v -E "^[0-9]+:[[:space:]]*//"); then
        while IFS= read -r hit; do
            echo "host call outside platform/: $file:$hit" >&2
        done <<<"$hits"
        found=1
    fi
done < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' 2>/dev/null || find . -name '*.[ch]*' -printf '%P\n')

if [ "$found" -ne 0 ]; then
    echo "only platform/ may know the host: give the platform layer the call and use it from there" >&2
    exit 1
fi
echo "host headers and calls: only in platform/"
