#!/bin/sh
# The Finder comment test against find, in interleaved rounds on a warm cache:
#   find TREE -type f -size -100c                  (a peer that stats every file)
#   seekwright find -r --x-comments-contain WORD TREE
#   seekwright find -r --no-files TREE             (the walk alone, no test, no result)
# Prints, per command, the median wall time and the median CPU time (user +
# system) in milliseconds and their ratios to find.
#   bench/run-comment.sh BUILD_DIR TREE [ROUNDS] [WORD]
# BASELINE=/path/to/another/seekwright adds that binary's comment search to
# the same rounds (before/after under the same load; an old binary that asks
# the Finder about every item may take seconds a round).
# BUILD_DIR should be a Release build; TREE (a path without blanks) is made by
# bench/make-tree.sh (with Mac metadata for the "-mac" tree).
set -eu
build=${1:?build directory (Release recommended)}
tree=${2:?tree path}
rounds=${3:-7}
word=${4:-memo}
sw="$build/cli/seekwright"
base=${BASELINE:-}
cmake --build "$build" --target seekwright >/dev/null

. "$(dirname "$0")/rounds.sh"
command_of() {
    case $1 in
    find) echo "find $tree -type f -size -100c" ;;
    sw-comment) echo "$sw find -r --x-comments-contain $word $tree" ;;
    sw-walk) echo "$sw find -r --no-files $tree" ;;
    base-comment) echo "$base find -r --x-comments-contain $word $tree" ;;
    esac
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names="find sw-comment sw-walk"
[ -n "$base" ] && names="$names base-comment"
for n in sw-comment ${base:+base-comment}; do
    printf '%-12s %s lines\n' "$n" "$(sh -c "$(command_of "$n")" | wc -l)"
done
run_rounds
echo "tree: $tree  rounds: $rounds  word: $word"
report
