# Not a command: what the scripts in this folder share. Each of them sources it after
# `set -euo pipefail`.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The build folder: build/ in the tree unless KELMIRA_BUILD names another.
build="${KELMIRA_BUILD:-$root/build}"

# Prints its arguments, one a line, on stderr and ends the script with 1.
die() {
    printf '%s\n' "$@" >&2
    exit 1
}

# Runs a command once a fifth of a second until it succeeds, for at most $1 seconds; fails when
# the time is up.
wait_until() {
    local tries=$(($1 * 5))
    shift
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.2
    done
}

# Starts Xvfb with a screen of $1 (e.g. 1280x1024x24) on a display number that it picks itself
# among the free ones, exports DISPLAY and sets xvfb_pid. The X server's own output goes to the
# file $2; when it cannot start, the script ends with that output.
start_virtual_display() {
    local screen=$1 log=$2 number_file
    number_file=$(mktemp)
    # Xvfb writes its display number to file descriptor 3 once it accepts connections.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" >"$log" 2>&1 &
    xvfb_pid=$!
    wait_until 30 display_announced_or_gone "$number_file" || true
    if [ ! -s "$number_file" ]; then
        local what="gave no display within 30 s"
        kill "$xvfb_pid" 2>/dev/null || what="ended without giving a display"
        xvfb_pid=""
        rm -f "$number_file"
        die "No X server could start: Xvfb $what. Its output ($log):" "$(tail -n 20 "$log")"
    fi
    export DISPLAY=":$(cat "$number_file")"
    rm -f "$number_file"
}

display_announced_or_gone() {
    [ -s "$1" ] || ! kill -0 "$xvfb_pid" 2>/dev/null
}
