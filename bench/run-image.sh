#!/bin/sh
# A disk image searched as a volume against GNU find over the same tree
# unpacked: a tree of 100,000 files (1,000 folders of 100), made into an HFS+
# volume in an ISO 9660 hybrid by xorriso (one file in a thousand typed
# APPL), then in interleaved rounds on a warm cache: `find TREE` (lists the
# unpacked tree), `seekwright find -r IMAGE` (lists the image whole),
# `seekwright find -r --file-type-is APPL IMAGE` (reads every file's type)
# and `seekwright find -r TREE` (the unpacked tree, for reference).
# Prints the median wall and CPU times and their ratios to find.
#   bench/run-image.sh BUILD_DIR WORK_DIR [ROUNDS]
# WORK_DIR (made if missing) receives the tree and the image; an ext4 folder
# gives find its usual footing.
set -eu
build=${1:?build directory (Release recommended)}
work=${2:?work folder}
rounds=${3:-7}
sw="$build/cli/seekwright"
cmake --build "$build" --target seekwright >/dev/null
tree="$work/tree"
image="$work/tree.iso"
if [ ! -f "$image" ]; then
    rm -rf "$tree"
    mkdir -p "$tree"
    typed=""
    i=0
    while [ "$i" -lt 1000 ]; do
        d=$(printf 'folder %03d' "$i")
        mkdir "$tree/$d"
        (cd "$tree/$d" && seq -f 'file %02g.txt' 0 99 | xargs -d '\n' touch)
        # One file in a thousand is an application.
        [ $((i % 10)) -eq 0 ] && typed="$typed -hfsplus-file-creator-type ABCD APPL '/$d/file 00.txt'"
        i=$((i + 1))
    done
    eval "xorriso -as mkisofs -quiet -hfsplus -V Bench $typed -o '$image' '$tree'"
fi

. "$(dirname "$0")/rounds.sh"
command_of() {
    case $1 in
    find-list) echo "find '$tree'" ;;
    sw-list) echo "$sw find -r '$image'" ;;
    sw-type) echo "$sw find -r --file-type-is APPL '$image'" ;;
    sw-tree) echo "$sw find -r '$tree'" ;;
    esac
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names="find-list sw-list sw-type sw-tree"
for n in $names; do
    printf '%-10s %s lines\n' "$n" "$(sh -c "$(command_of "$n")" | wc -l)"
done
run_rounds
echo "tree: $tree  image: $image  rounds: $rounds"
report
