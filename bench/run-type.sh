#!/bin/sh
# A Finder-information criterion against peers, in interleaved rounds on a
# warm cache: `seekwright find -r --file-type-is TEXT` (reads every file's
# Finder information: extended attributes, sidecars), `find TREE ! -type d
# -size -100c` (a peer that stats every entry) and the same seekwright walk
# without criteria (reads no Finder information). Prints the median wall and
# CPU times (user + system, ms) and their ratios to find.
#   bench/run-type.sh BUILD_DIR TREE [ROUNDS]
# TREE is made by bench/make-tree.sh with Mac metadata. BASELINE=/path/to/
# another/seekwright adds that binary's type search and plain walk
# (before/after, same load).
set -eu
build=${1:?build directory (Release recommended)}
tree=${2:?tree path}
rounds=${3:-7}
sw="$build/cli/seekwright"
base=${BASELINE:-}
cmake --build "$build" --target seekwright >/dev/null

. "$(dirname "$0")/rounds.sh"
command_of() {
    case $1 in
    find-size) echo "find $tree ! -type d -size -100c" ;;
    sw-type) echo "$sw find -r --file-type-is TEXT $tree" ;;
    sw-plain) echo "$sw find -r $tree" ;;
    base-type) echo "$base find -r --file-type-is TEXT $tree" ;;
    base-plain) echo "$base find -r $tree" ;;
    esac
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names="find-size sw-type sw-plain"
[ -n "$base" ] && names="$names base-type base-plain"
for n in $names; do
    printf '%-10s %s lines\n' "$n" "$(sh -c "$(command_of "$n")" | wc -l)"
done
run_rounds
echo "tree: $tree  rounds: $rounds"
report
