# Not a command: what the commands of this folder share, sourced after `set -euo pipefail`. A
# test that makes Wine prefixes of its own sources it too, for wine_temporary_folder and
# wine_clean_up.
#
# The settings with which Wine runs come from the caller, and cmake/Wine.cmake states every one
# of them: WINEPREFIX, WINEARCH, WINEDEBUG, WINEDLLOVERRIDES, KELMIRA_WINE_LOCALE (Wine's own
# language), KELMIRA_WINE_LOADER (Wine's loader of the prefix's architecture),
# KELMIRA_UNMANAGED_WINDOWS, and no address randomization around it all.

# Prints its arguments, one a line, on stderr and ends the script with 1.
die() {
    printf '%s\n' "$@" >&2
    exit 1
}

# Ends the command with a message unless the caller has given the settings that it needs.
wine_require_settings() {
    local name
    for name in WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES KELMIRA_WINE_LOADER \
        KELMIRA_WINE_LOCALE; do
        [ -n "${!name:-}" ] || die "$0: $name is not set; the commands of wine/ take their" \
            "settings from cmake/Wine.cmake (the build's targets and tests run them with those)."
    done
    export WINEPREFIX WINEARCH
}

# Runs Wine's loader in the prefix $1 with the rest as its arguments, in Wine's own language:
# only Wine speaks Japanese, the Linux commands around it speak the user's. LC_ALL, as well as
# LANG: Wine takes its language from LC_ALL first, which a user may have set.
wine_in() {
    WINEPREFIX=$1 LANG=$KELMIRA_WINE_LOCALE LC_ALL=$KELMIRA_WINE_LOCALE "$KELMIRA_WINE_LOADER" \
        "${@:2}"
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
# shellcheck disable=SC2034 # for those that source this file
kernel_refusal_32bit="This Linux kernel runs no 32-bit programs, and so no 32-bit Wine: it was \
started without its 32-bit emulation (dmesg says \"32-bit emulation disabled\"); started with \
ia32_emulation=on, it runs them."

# --- The prefix, made whole once ---------------------------------------------------------------

# Y where the prefix's windows are handed to a window manager, N where they are not: with
# KELMIRA_UNMANAGED_WINDOWS=1, which suits an X server that has none (Wine then does not wait
# about 2 s for a window manager to answer each window that closes).
wine_managed_windows() {
    if [ "${KELMIRA_UNMANAGED_WINDOWS:-0}" = 1 ]; then echo N; else echo Y; fi
}

# The settings that a prefix is made with, as its mark file holds them.
wine_prefix_settings() {
    echo "arch=$WINEARCH managed=$(wine_managed_windows) marlett no-crash-dialog"
}

# The settings that the prefix $1 was made with; nothing where it is not whole.
wine_prefix_made_with() {
    local settings=""
    [ ! -f "$1/.kelmira-ready" ] || read -r settings <"$1/.kelmira-ready" || true
    echo "$settings"
}

# Makes sure that WINEPREFIX is a whole prefix made with the settings of the caller: where it is
# not (never made, made with other settings, or left half made by an older making), it is made
# anew. Parallel runs may all find it unmade; one makes it, the rest wait for it. The lock is a
# file beside the prefix, which is replaced whole.
wine_prefix_made() {
    local settings
    settings=$(wine_prefix_settings)
    [ "$(wine_prefix_made_with "$WINEPREFIX")" != "$settings" ] || return 0
    mkdir -p "$(dirname "$WINEPREFIX")" ||
        die "Cannot make the folder of the Wine prefix $WINEPREFIX"
    exec {wine_lock}>"$WINEPREFIX.lock"
    flock "$wine_lock"
    [ "$(wine_prefix_made_with "$WINEPREFIX")" = "$settings" ] || wine_make_prefix "$settings"
    exec {wine_lock}>&-
}

# Runs one step of making the prefix in the folder $1, its output into the folder's log: the rest
# is the command, where `wine` stands for Wine's loader in that folder. Each step runs without the
# lock's descriptor (the services that Wine starts meanwhile outlive the step and would hold the
# lock) and without our input. A step that fails takes the unfinished folder away, with its Wine
# processes, and ends the run with the step's output.
wine_prefix_step() {
    local folder=$1 status=0 output
    local log=$folder/.kelmira-setup.log
    shift
    local shown=("$@")
    [ "$1" != wine ] || shown=("$KELMIRA_WINE_LOADER" "${@:2}")
    if [ "$1" = wine ]; then
        wine_in "$folder" "${@:2}" >"$log" 2>&1 {wine_lock}>&- </dev/null || status=$?
    else
        "$@" >"$log" 2>&1 {wine_lock}>&- </dev/null || status=$?
    fi
    [ "$status" -ne 0 ] || return 0
    output=$(cat "$log")
    wine_clean_up --remove "$folder"
    die "Making the Wine prefix $WINEPREFIX failed: '${shown[*]}' ended with status $status;" \
        "its output:" "$output"
}

# Makes the prefix in a folder beside it, WINEPREFIX.unfinished, and puts it in place once whole:
# a making that is cut off (interrupted, or a step that fails) leaves nothing that looks made, and
# the next making first ends and removes what such a one left. The Linux commands of the steps
# speak the user's language; Wine's own speak Wine's (wine_in).
wine_make_prefix() {
    local settings=$1 unfinished=$WINEPREFIX.unfinished font
    wine_clean_up --remove "$unfinished"
    mkdir "$unfinished"
    echo "Setting up the Wine prefix $WINEPREFIX" >&2
    wine_prefix_step "$unfinished" wine wineboot -i
    # Wine's own fonts have no Japanese glyphs: the user interface fonts map to the IPA fonts.
    for font in "MS UI Gothic" "MS Gothic" "MS PGothic" Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
        wine_prefix_step "$unfinished" wine reg add "HKCU\\Software\\Wine\\Fonts\\Replacements" \
            /v "$font" /d IPAPGothic /f
    done
    # Marlett draws the caption buttons. This Wine does not read the fonts of fonts-wine from its
    # data folder, only from the Fonts folder of the prefix. Only Marlett: with Tahoma there, the
    # replacement above would no longer apply.
    wine_prefix_step "$unfinished" cp /usr/share/wine/fonts/marlett.ttf \
        "$unfinished/drive_c/windows/Fonts/"
    wine_prefix_step "$unfinished" wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed \
        /d "$(wine_managed_windows)" /f
    # A program that crashes ends at once, its backtrace on its error output, rather than waiting
    # in a crash dialog that nobody answers on a virtual display.
    wine_prefix_step "$unfinished" wine reg add "HKCU\\Software\\Wine\\WineDbg" \
        /v ShowCrashDialog /t REG_DWORD /d 0 /f
    echo "$settings" >"$unfinished/.kelmira-ready"
    # Its server ends, writing the registry, before the folder moves; what stood in its place (made
    # with other settings, or half made) goes, its Wine processes first.
    wine_clean_up "$unfinished"
    if [ -e "$WINEPREFIX" ]; then
        wine_clean_up "$WINEPREFIX"
        rm -rf "$WINEPREFIX"
    fi
    mv "$unfinished" "$WINEPREFIX"
}

# --- Ending and cleaning up -------------------------------------------------------------------

# The folder of the Wine server of the prefix $1, if a server has run for it and the folder is
# still there; nothing else. Debian's Wine keeps it in /run/user/UID/wine where that folder
# exists, else in a folder of its own under TMPDIR (or /tmp), whose name it writes into the
# prefix's file `wineserver`; Wine without Debian's change keeps it in /tmp/.wine-UID. In the first
# and the last, the server's folder is named after the prefix folder's device and inode.
wine_server_folder() {
    local prefix=$1 name="" base folder device inode
    [ -d "$prefix" ] || return 0
    if [ -d "/run/user/$UID" ]; then
        base=/run/user/$UID/wine
    elif [ -f "$prefix/wineserver" ]; then
        read -r name <"$prefix/wineserver" 2>/dev/null || true
        # The name that mkdtemp gives; anything else is no folder of Wine's.
        [[ "$name" =~ ^wine-[A-Za-z0-9]{6}$ ]] || return 0
        folder=${TMPDIR:-/tmp}/$name
        [ ! -d "$folder" ] || echo "$folder"
        return 0
    else
        base=/tmp/.wine-$UID
    fi
    [ -d "$base" ] || return 0
    read -r device inode <<<"$(stat -c '%d %i' "$prefix")"
    folder=$(printf '%s/server-%x-%x' "$base" "$device" "$inode")
    [ ! -d "$folder" ] || echo "$folder"
}

# Ends every Wine process of the prefix $1, and its server, and then removes the server's folder
# (and the file `wineserver` that names it): nothing of Wine's is left under TMPDIR or /tmp, and
# the next server makes a new one. Where no server has run it does nothing, so that it makes no
# server folder: wineserver makes one for any prefix that it is asked about. So that two
# clean-ups of one prefix (a killed test's own, and an interrupted run's) cannot meet, each holds
# a lock on the prefix's folder: the second then finds the server's folder gone.
wine_end_prefix() {
    local prefix folder lock status=0
    # wineserver takes only a whole path.
    prefix=$(realpath -e -q "$1") && [ -d "$prefix" ] || return 0
    exec {lock}<"$prefix"
    flock "$lock"
    folder=$(wine_server_folder "$prefix")
    if [ -n "$folder" ]; then
        WINEPREFIX=$prefix wineserver -k {lock}<&- 2>/dev/null || true
        WINEPREFIX=$prefix timeout 30 wineserver -w {lock}<&- || status=$?
        [ "$status" -ne 124 ] ||
            die "The Wine server of $prefix is still running 30 s after it was told to end"
        [ "$status" -eq 0 ] || die "wineserver could not wait for the server of $prefix"
        rm -rf "$folder"
        rm -f "$prefix/wineserver"
    fi
    exec {lock}<&-
}

# The process id of the virtual display that wine/display started in the folder $1, while it
# runs; nothing else. The process must still write into the folder's xvfb.log: a number that the
# system has given to another process since is not that display.
wine_display_process() {
    local folder=$1 pid="" log
    [ -f "$folder/xvfb.pid" ] || return 0
    read -r pid <"$folder/xvfb.pid" 2>/dev/null || true
    [[ "$pid" =~ ^[0-9]+$ ]] || return 0
    log=$(realpath -m "$folder/xvfb.log")
    [ "$(readlink "/proc/$pid/fd/2" 2>/dev/null)" != "$log" ] || echo "$pid"
}

# Ends the process $1 and waits for it, 20 s at most; fails, saying so, when it still runs.
wine_end_process() {
    local pid=$1 what=$2
    kill "$pid" 2>/dev/null || return 0
    # Ended once the process is gone; tail watches it.
    timeout 20 tail --pid="$pid" -f /dev/null || true
    ! kill -0 "$pid" 2>/dev/null || die "$what is still running 20 s after it was told to end"
}

# Ends the virtual display of the folder $1, if one runs, and removes its files display and
# xvfb.pid (its log stays).
wine_end_display() {
    local folder=$1 pid
    [ -f "$folder/xvfb.pid" ] || return 0
    pid=$(wine_display_process "$folder")
    [ -z "$pid" ] || wine_end_process "$pid" "The virtual display (Xvfb $pid) of $folder"
    rm -f "$folder/display" "$folder/xvfb.pid"
}

# wine_clean_up [--remove] FOLDER...
# Ends what runs Windows programs for each FOLDER and removes what that leaves, so that nothing of
# it outlives a test or an interrupted run: FOLDER's Wine processes and server where it is a Wine
# prefix, with the server's folder under TMPDIR or /tmp; its virtual display (wine/display), with
# its files; and, ended the same way and removed, the temporary folders of this file in it (a
# prefix's unfinished making, a test's temporary folder). With --remove, FOLDER goes too, and
# first every prefix and display in it, three levels deep. A FOLDER that does not exist is fine.
# The command wine/clean-up runs it, for CMake (${KELMIRA_WINE_CLEAN_UP}, cmake/Wine.cmake). A
# test with prefixes of its own (say, one that installs the setup program in a fresh prefix),
# added with kelmira_wine_test, begins with
#   source "$root/wine/lib.bash"
#   work=$(wine_temporary_folder)
#   trap 'wine_clean_up --remove "$work"' EXIT
# and runs Wine with WINEPREFIX="$work/prefix".
wine_clean_up() {
    local remove=false folder inner
    if [ "${1:-}" = --remove ]; then
        remove=true
        shift
    fi
    for folder in "$@"; do
        [ -d "$folder" ] || continue
        local inside=("$folder")
        if $remove; then
            mapfile -d '' inside < <(find "$folder" -maxdepth 3 \
                \( -name drive_c -o -name dosdevices \) -prune -o -type d -print0)
        fi
        # Wine first, then the displays that its programs use.
        for inner in "${inside[@]}"; do wine_end_prefix "$inner"; done
        for inner in "${inside[@]}"; do wine_end_display "$inner"; done
        while IFS= read -r -d '' inner; do
            wine_clean_up --remove "$inner"
        done < <(find "$folder" -mindepth 1 -maxdepth 1 -type d \
            \( -name '*.unfinished' -o -name 'wine-temporary.*' \) -print0)
        ! $remove || rm -rf "$folder"
    done
}

# A new temporary folder for a test's Wine prefixes, which the test ends with wine_clean_up
# --remove. It is made in the folder that KELMIRA_WINE_TEMPORARY names, where kelmira_wine_test
# (cmake/Wine.cmake) names the build folder: there the clean-up of an interrupted run finds it
# (scripts/test) when the test itself was killed before its own clean-up. Else under TMPDIR.
wine_temporary_folder() {
    mktemp -d "${KELMIRA_WINE_TEMPORARY:-${TMPDIR:-/tmp}}/wine-temporary.XXXXXX"
}
