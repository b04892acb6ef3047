# shellcheck shell=bash disable=SC2034  # what it sets is for the scripts that source it
# Not a command: what the scripts in this folder share. Each of them sources it after
# `set -euo pipefail`. The builds themselves are named in CMakePresets.json.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Prints its arguments, one a line, on stderr and ends the script with 1.
die() {
    printf '%s\n' "$@" >&2
    exit 1
}

# Whether this Linux kernel runs 32-bit x86 programs, as 32-bit Wine is one. A kernel started
# without its 32-bit emulation (ia32_emulation=off on its command line, or built with it off by
# default) refuses every one of them with "Exec format error", whatever is installed; the shell
# then answers 126.
kernel_runs_32bit_programs() {
    local status=0
    /usr/lib/wine/wine --version >/dev/null 2>&1 || status=$?
    [ "$status" -ne 126 ]
}
kernel_refusal_32bit="This Linux kernel runs no 32-bit programs, and so no 32-bit Wine: it was \
started without its 32-bit emulation (dmesg says \"32-bit emulation disabled\"); started with \
ia32_emulation=on, it runs them."
