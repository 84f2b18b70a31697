#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A user's build from the sources: a plain Release configuration turns no warning into an error,
# and even with -Werror the files where GCC's -O3 warns falsely still compile.
#   build_test.sh SOURCE_DIR C_COMPILER CXX_COMPILER
set -uo pipefail
source=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/panelhost-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
configure() {
  local folder=$1
  shift
  if ! cmake -S "$source" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3" "${@:4}" >"$folder.log" 2>&1; then
    fail "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $* failed:"
    cat "$folder.log" >&2
    return 1
  fi
}

# As the README's user types it: no option given.
if configure "$work/plain" x "$2" "$3"; then
  grep -q -- '-Werror' "$work/plain/compile_commands.json" &&
    fail "a plain Release build compiles with -Werror: $(grep -m1 -o -- '-Werror[^ ]*' "$work/plain/compile_commands.json")"
fi
# The files GCC 12 warns of falsely at -O3 (-Wrestrict), compiled as CI would, warnings as errors.
if configure "$work/strict" x "$2" "$3" -DPANEL_WERROR=ON; then
  objects=(host/core/CMakeFiles/panel_core.dir/element_tree.cpp.o
    host/core/CMakeFiles/panel_core.dir/replace_file.cpp.o
    host/feed/CMakeFiles/panel_feed.dir/protocol.cpp.o)
  if ! ninja -C "$work/strict" "${objects[@]}" >"$work/strict-build.log" 2>&1; then
    fail "a Release build with -Werror stops:"
    grep -E "error|warning" "$work/strict-build.log" | head -20 >&2
  fi
fi
[ "$failures" -eq 0 ] || { echo "$failures checks failed" >&2; exit 1; }
echo "all checks held"
