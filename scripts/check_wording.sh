#!/usr/bin/env bash
# Fails when the code, tests, tools, content or notes speak of the design
# documents the game is built from instead of the game itself: a document
# section number ("Part" with a number such as 1.23), the documents'
# name, their path, "the Part(s)" or "Part's", or a numbered work item
# ("issue 12", "issues 3") or one named as "the/this/later issue(s)".
# Names each file and line. Comments say what the code does, not where it
# was described.
# Usage: check_wording.sh [DIR...]   (default: src tests tools content docs
# of the repository)
set -euo pipefail
if [ $# -eq 0 ]; then
  cd "$(dirname "$0")/.."
  set -- src tests tools content docs
fi
# The words are spelt here so that this file does not match itself.
any_case='\bPart [0-9]+\.[0-9]+|\bspecificatio[n]\b|shared/spe[c]'
exact="\bthe Parts?\b|\bPart's\b|\b[Ii]ssues? [0-9]+|\b([Tt]he|later|this) issues?\b"
hits=$( { grep -r -n -I -i -E "$any_case" -- "$@" || true
          grep -r -n -I -E "$exact" -- "$@" || true; } | sort -u)
if [ -n "$hits" ]; then
  echo "These lines speak of the design documents or of work items; say what the code does instead:"
  printf '%s\n' "$hits"
  exit 1
fi
echo "No line names the design documents or a work item ($*)."
