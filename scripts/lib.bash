# shellcheck shell=bash disable=SC2034  # what it sets is for the scripts that source it
# Not a command: what the scripts in this folder share. Each of them sources it after
# `set -euo pipefail`. The builds themselves are named in CMakePresets.json.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Prints its arguments, one a line, on stderr and ends the script with 1.
die() {
    printf '%s\n' "$@" >&2
    exit 1
}
