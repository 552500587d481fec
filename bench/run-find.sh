#!/bin/sh
# Compares `seekwright find -r` with `find TREE ! -type d`, bfs and fd (the
# same files) in interleaved rounds on a warm cache. Prints, per command, the
# median wall time, the median CPU time (user + system) in milliseconds, their
# ratios to find, and the median peak resident memory.
#   bench/run-find.sh BUILD_DIR TREE [ROUNDS]
# BUILD_DIR should be a Release build; TREE (a path without blanks) is made
# by bench/make-tree.sh. BASELINE=/path/to/another/seekwright adds that
# binary's posix form to the same rounds (before/after under the same load).
# sw-posix lets the file layer decide on its read-ahead thread (off while the
# machine has no CPU to spare); sw-1thread runs without it
# (SEEKWRIGHT_READ_AHEAD=0), sw-2thread with it whatever the load (=1).
# FORMS=1 adds the hfs and name forms.
set -eu
build=${1:?build directory (Release recommended)}
tree=${2:?tree path}
rounds=${3:-7}
sw="$build/cli/seekwright"
base=${BASELINE:-}
fd=$(command -v fdfind || command -v fd || true)
cmake --build "$build" --target seekwright >/dev/null

. "$(dirname "$0")/rounds.sh"
command_of() {
    case $1 in
    find) echo "find $tree ! -type d" ;;
    bfs) echo "bfs $tree ! -type d" ;;
    fd) echo "$fd -uu -t f -t l . $tree" ;;
    sw-posix) echo "$sw find -r --result posix $tree" ;;
    sw-1thread) echo "env SEEKWRIGHT_READ_AHEAD=0 $sw find -r --result posix $tree" ;;
    sw-2thread) echo "env SEEKWRIGHT_READ_AHEAD=1 $sw find -r --result posix $tree" ;;
    sw-hfs) echo "$sw find -r --result hfs $tree" ;;
    sw-name) echo "$sw find -r --result name $tree" ;;
    base-posix) echo "$base find -r --result posix $tree" ;;
    esac
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names="find"
command -v bfs >/dev/null && names="$names bfs"
[ -n "$fd" ] && names="$names fd"
names="$names sw-posix sw-1thread sw-2thread"
[ -n "${FORMS:-}" ] && names="$names sw-hfs sw-name"
[ -n "$base" ] && names="$names base-posix"
# Warm the cache; every command must list the same number of files.
for n in $names; do
    printf '%-10s %s lines\n' "$n" "$(sh -c "$(command_of "$n")" | wc -l)"
done
run_rounds
echo "tree: $tree  rounds: $rounds  load: $(cut -d' ' -f1-3 /proc/loadavg)"
report
