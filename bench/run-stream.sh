#!/bin/sh
# What printing matches as they are found buys: the peak memory of listing a
# whole tree, beside GNU find's and fd's, and the wall time to the first line
# through `head -1` against that of the whole listing.
#   bench/run-stream.sh BUILD_DIR TREE [ROUNDS]
# TREE (a path without blanks) is made by bench/make-tree.sh. Peak memory is
# the maximum resident set size from /usr/bin/time -v (package time); fd is
# `fdfind` (package fd-find), run with -u so that it lists hidden and ignored
# files as the others do. Times are medians of ROUNDS on a warm cache.
set -eu
build=${1:?build directory (Release recommended)}
tree=${2:?tree path}
rounds=${3:-5}
sw="$build/cli/seekwright"
cmake --build "$build" --target seekwright >/dev/null

command_of() {
    case $1 in
    seekwright) echo "$sw find $tree" ;;
    find) echo "find $tree ! -type d" ;;
    fd) echo "fdfind -u --type f . $tree" ;;
    esac
}
names="seekwright find"
command -v fdfind >/dev/null && names="$names fd"

ms() { date +%s%N | cut -c1-13; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-11s %9s %10s %12s %12s\n' command lines "peak KiB" "all, ms" "head -1, ms"
for n in $names; do
    cmd=$(command_of "$n")
    lines=$(sh -c "$cmd" | wc -l)  # also warms the cache
    peak=$(/usr/bin/time -f %M sh -c "exec $cmd >/dev/null" 2>&1 | tail -1)
    all=$(for i in $(seq "$rounds"); do
        t0=$(ms); sh -c "$cmd" >/dev/null; echo $(($(ms) - t0)); done | median)
    first=$(for i in $(seq "$rounds"); do
        t0=$(ms); sh -c "$cmd" | head -1 >/dev/null; echo $(($(ms) - t0)); done | median)
    printf '%-11s %9s %10s %12s %12s\n' "$n" "$lines" "$peak" "$all" "$first"
done
echo "tree: $tree  rounds: $rounds  load: $(cut -d' ' -f1-3 /proc/loadavg)"
