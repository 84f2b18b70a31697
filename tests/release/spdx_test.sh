#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/check-spdx on a small tree of its own: what it finds lacking, what --fix writes.
#   spdx_test.sh SOURCE_DIR
set -euo pipefail
check=$(realpath "$1")/scripts/check-spdx
tree=$(mktemp -d "${TMPDIR:-/tmp}/panelhost-spdx.XXXXXX")
trap 'rm -rf "$tree"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# file | content (\n for new lines) | lacking before --fix | expected head after --fix
cases=$(
  cat <<'TABLE'
a.cpp|// A source.\nint a;\n|yes|// SPDX-License-Identifier: MIT\n// A source.
b.h|// SPDX-License-Identifier: MIT\n// A header.\n|no|// SPDX-License-Identifier: MIT\n// A header.
c.h|// A header.\n// SPDX-License-Identifier: MIT\n|yes|// SPDX-License-Identifier: MIT\n// A header.\n
sub/CMakeLists.txt|# A folder.\nadd_library(x a.cpp)\n|yes|# SPDX-License-Identifier: MIT\n# A folder.
sub/rules.cmake|# SPDX-License-Identifier: MIT\n|no|# SPDX-License-Identifier: MIT\n
run|#!/usr/bin/env bash\n# Runs.\n|yes|#!/usr/bin/env bash\n# SPDX-License-Identifier: MIT\n# Runs.
tool.py|#!/usr/bin/python3\nprint(1)\n|yes|#!/usr/bin/python3\n# SPDX-License-Identifier: MIT\nprint(1)
wrong.cpp|# SPDX-License-Identifier: MIT\nint w;\n|yes|// SPDX-License-Identifier: MIT\nint w;
notes.md|No licence line.\n|no|No licence line.
data.panel|# A panel script.\n|no|# A panel script.
build/native/gen.cpp|int generated;\n|no|int generated;
TABLE
)

while IFS='|' read -r file content lacking _; do
  mkdir -p "$(dirname "$tree/$file")"
  printf '%b' "$content" >"$tree/$file"
done <<<"$cases"
chmod +x "$tree/run"

status=0
"$check" --root "$tree" 2>"$tree.report" || status=$?
[ "$status" -eq 1 ] || fail "the check exited $status with files lacking the line, not 1"
while IFS='|' read -r file _ lacking _; do
  listed=no
  grep -qxF "$file: no SPDX line" "$tree.report" && listed=yes
  [ "$listed" = "$lacking" ] || fail "$file: listed as lacking: $listed, expected $lacking"
done <<<"$cases"

"$check" --root "$tree" --fix >/dev/null || fail "--fix exited $?"
while IFS='|' read -r file _ _ head; do
  expected=$(printf '%b' "$head")
  actual=$(head -c "${#expected}" "$tree/$file")
  [ "$actual" = "$expected" ] || fail "$file after --fix starts with '$actual', expected '$expected'"
done <<<"$cases"
[ "$(grep -c SPDX "$tree/c.h")" -eq 1 ] || fail "c.h has the line twice after --fix"
[ -x "$tree/run" ] || fail "--fix lost the executable bit of run"

status=0
"$check" --root "$tree" 2>"$tree.report" || status=$?
[ "$status" -eq 0 ] || fail "the check after --fix exited $status: $(cat "$tree.report")"
rm -f "$tree.report"
[ "$failures" -eq 0 ] || exit 1
echo "all checks held"
