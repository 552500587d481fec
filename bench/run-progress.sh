#!/bin/sh
# The progress window's cost: `seekwright find --app -r` of a tree of 50,000
# files with the window shown (--display) and without (--no-display), against
# one `seekwright app` on a private bus and a virtual X display, in
# interleaved rounds. Prints the median wall and CPU time of each (CPU is the
# front end's; the search runs in the application) and the ratio.
#   bench/run-progress.sh BUILD_DIR [ROUNDS] [TREE]
# TREE (default /var/tmp/sw-bench-progress) is made when missing: 50 folders
# of 1,000 empty files. Needs xvfb-run and dbus-run-session.
set -eu
build=${1:?build directory (Release recommended)}
rounds=${2:-7}
tree=${3:-/var/tmp/sw-bench-progress}
if [ -z "${SW_BENCH_INSIDE:-}" ]; then
    cmake --build "$build" --target seekwright >/dev/null
    if [ ! -d "$tree" ]; then
        mkdir -p "$tree"
        for d in $(seq 1 50); do
            mkdir "$tree/d$d"
            (cd "$tree/d$d" && seq 1 1000 | sed 's/^/file-/' | xargs touch)
        done
    fi
    export SW_BENCH_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- sh "$0" "$@"
fi

sw="$build/cli/seekwright"
"$sw" app >/dev/null 2>&1 &
app=$!
tmp=$(mktemp -d)
trap 'kill $app 2>/dev/null; rm -rf "$tmp"' EXIT
# Ready when it owns its name.
i=0
until gdbus call --session --dest org.freedesktop.DBus --object-path / \
    --method org.freedesktop.DBus.NameHasOwner org.seekwright.Seekwright1 2>/dev/null |
    grep -q true; do
    i=$((i + 1))
    [ "$i" -lt 300 ] || { echo "the application did not start" >&2; exit 1; }
    sleep 0.1
done

. "$(dirname "$0")/rounds.sh"
command_of() {
    case $1 in
    hidden) echo "$sw find --app -r --no-display $tree" ;;
    window) echo "$sw find --app -r --display $tree" ;;
    esac
}
names="hidden window"
for n in $names; do
    printf '%-10s %s lines\n' "$n" "$(sh -c "$(command_of "$n")" | wc -l)"
done
run_rounds
echo "tree: $tree  rounds: $rounds  display: $DISPLAY"
report
