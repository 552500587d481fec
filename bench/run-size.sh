#!/bin/sh
# The size test against find, in interleaved rounds on a warm cache:
#   find TREE -type f -size -Nc
#   seekwright find -r --size-is-less-than N TREE
#   seekwright find -r --no-files TREE      (the walk alone, no test, no result)
# Prints, per command, the median wall time and the median CPU time (user +
# system) in milliseconds and their ratios to find; checks first that both
# searches list the same number of items (a tree without resource forks).
#   bench/run-size.sh BUILD_DIR TREE [ROUNDS] [N]
# BASELINE=/path/to/another/seekwright adds that binary's size search and
# walk to the rounds (before/after under the same load).
# BUILD_DIR should be a Release build; TREE (a path without blanks) is made by
# bench/make-tree.sh.
set -eu
build=${1:?build directory (Release recommended)}
tree=${2:?tree path}
rounds=${3:-7}
bound=${4:-100}
sw="$build/cli/seekwright"
base=${BASELINE:-}
cmake --build "$build" --target seekwright >/dev/null

. "$(dirname "$0")/rounds.sh"
command_of() {
    case $1 in
    find) echo "find $tree -type f -size -${bound}c" ;;
    sw-size) echo "$sw find -r --size-is-less-than $bound $tree" ;;
    sw-walk) echo "$sw find -r --no-files $tree" ;;
    base-size) echo "$base find -r --size-is-less-than $bound $tree" ;;
    base-walk) echo "$base find -r --no-files $tree" ;;
    esac
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names="find sw-size sw-walk"
[ -n "$base" ] && names="$names base-size base-walk"
for n in find sw-size; do
    printf '%-10s %s lines\n' "$n" "$(sh -c "$(command_of "$n")" | wc -l)"
done
run_rounds
echo "tree: $tree  rounds: $rounds  bound: $bound"
report
