#!/bin/sh
# Builds the benchmark trees: TREE (plain) and TREE-mac (with Finder
# information attributes and AppleDouble sidecars). --long gives names of 20
# to 60 bytes, some of them not ASCII (make_tree --long).
#   bench/make-tree.sh BUILD_DIR TREE [--long]
set -eu
build=${1:?build directory}
tree=${2:?tree path}
shift 2
cmake --build "$build" --target make_tree >/dev/null
rm -rf "$tree" "$tree-mac"
"$build/bench/make_tree" "$tree" "$@"
"$build/bench/make_tree" "$tree-mac" --mac "$@"
