# Not a command: what the scripts in this folder share. Each of them sources it after
# `set -euo pipefail`.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Prints its arguments, one a line, on stderr and ends the script with 1.
die() {
    printf '%s\n' "$@" >&2
    exit 1
}

# The build variants (docs/building.md, Builds), each with its toolchain file, build folder and
# the kind of Wine prefix (WINEARCH) that runs its programs:
#   gcc    64-bit, MinGW-w64 GCC (the default)   build/, or the folder KELMIRA_BUILD names
#   clang  64-bit, clang 14 with lld             build-clang/
#   i686   32-bit, MinGW-w64 GCC                 build-i686/, under 32-bit Wine
# select_variant NAME sets variant, toolchain, build and wine_arch.
select_variant() {
    variant=$1
    wine_arch=win64
    case "$variant" in
    gcc) toolchain="$root/cmake/mingw-w64.cmake" build="${KELMIRA_BUILD:-$root/build}" ;;
    clang) toolchain="$root/cmake/mingw-w64-clang.cmake" build="$root/build-clang" ;;
    i686)
        toolchain="$root/cmake/mingw-w64-i686.cmake" build="$root/build-i686"
        wine_arch=win32
        ;;
    *) die "Unknown build variant '$variant': gcc, clang or i686" ;;
    esac
}
# The commands build and run the variant KELMIRA_COMPILER names, gcc unless it names another.
select_variant "${KELMIRA_COMPILER:-gcc}"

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
    # Xvfb writes its display number to file descriptor 3 once it accepts connections. An X
    # server resets whenever its last client leaves, unless told not to, and a client that
    # connects meanwhile is refused or cut off: here, when one Wine process ended as the next
    # began, the next one now and then failed at once without a word, or crashed at its end.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$number_file" >"$log" 2>&1 &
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
