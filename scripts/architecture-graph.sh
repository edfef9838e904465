#!/usr/bin/env bash
# Draws the libraries' link graph for docs/architecture.md: configures a throw-away build tree
# (nothing is compiled), asks CMake for the graph with docs/CMakeGraphVizOptions.cmake and
# renders it with Graphviz's dot (Debian package graphviz, a docs tool only).
# Writes docs/architecture-graph.dot and docs/architecture-graph.svg.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
command -v dot >/dev/null || { echo "architecture-graph.sh: dot is missing (Debian package graphviz)" >&2; exit 1; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$here/docs/CMakeGraphVizOptions.cmake" "$tree/"
cmake -S "$here" -B "$tree" -G Ninja -DVELL_BUILD_TESTS=OFF --graphviz="$tree/graph.dot" >/dev/null
# Stable output: CMake numbers its nodes in the order it meets them; the text is kept as it is.
cp "$tree/graph.dot" "$here/docs/architecture-graph.dot"
dot -Tsvg "$here/docs/architecture-graph.dot" -o "$here/docs/architecture-graph.svg"
echo "wrote docs/architecture-graph.dot and docs/architecture-graph.svg"
