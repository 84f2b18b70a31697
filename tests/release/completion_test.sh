#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion offers what the user would type next: the subcommands, each one's options,
# the words of block, and scripts to run.
#   completion_test.sh COMPLETION PANELHOST
set -uo pipefail
completion=$1
panelhost=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/panelhost-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" && touch "$work/scripts/turn.panel" "$work/scripts/notes.txt"
cd "$work" || exit 2
# shellcheck source=/dev/null
source "$completion"
complete -p panelhost >/dev/null || { echo "FAIL: $completion completes no panelhost" >&2; exit 1; }

failures=0
# The words offered for the command line $1 (the last word is the one being completed).
offered() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_WORDS[0]=$panelhost
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _panelhost
  printf '%s\n' "${COMPREPLY[@]}"
}

# Each line: the command line typed so far, then the words that must be offered, then "!" and the
# words that must not be.
while IFS='|' read -r line wanted unwanted; do
  got=$(offered "$line")
  for word in $wanted; do
    grep -qxF -- "$word" <<<"$got" || { echo "FAIL: '$line' does not offer $word: $(echo $got)" >&2; failures=$((failures + 1)); }
  done
  for word in $unwanted; do
    grep -qxF -- "$word" <<<"$got" && { echo "FAIL: '$line' offers $word" >&2; failures=$((failures + 1)); }
  done
done <<'CASES'
panelhost |run record info vars demo block view --help --version|--json
panelhost r|run record|info view
panelhost run --|--json --trace --out --feed --protocol --sim-dir --audio --shared-block --help|--control --all
panelhost --version run --o|--out|--json
panelhost view --di|--display|--out
panelhost demo --|--out --script --audio|--json
panelhost block |show get set toggle|run
panelhost block --|--all --json --shared-block|--audio
panelhost run scripts/|scripts/turn.panel|scripts/notes.txt
panelhost run --out scri|scripts|scripts/turn.panel
CASES

[ "$failures" -eq 0 ] || { echo "$failures checks failed" >&2; exit 1; }
echo "all checks held"
