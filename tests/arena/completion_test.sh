#!/usr/bin/env bash
# The bash completion of kvirlan-arena, as bash calls it when the player
# presses Tab: commands, options, the files each option and command takes.
#
# Usage: completion_test.sh COMPLETION-SCRIPT
set -uo pipefail
source "$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir games frames
touch hunter.prg Guard.PRG notes.txt shot.png

status=0
# expect WORDS... : EXPECTED: completes the last of WORDS (an empty one for a
# new word) and compares the sorted candidates with EXPECTED.
expect() {
  local words=() expected
  while [ "$1" != : ]; do words+=("$1"); shift; done
  shift
  expected="$*"
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMPREPLY=()
  _kvirlan_arena
  local got
  got="$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '${words[*]}' completes to '$got', not '$expected'"
    status=1
  fi
}

complete -p kvirlan-arena | grep -q -- '-F _kvirlan_arena' || { echo "FAIL: not bound"; status=1; }

# Commands, help's topics, and the tool's own options.
expect kvirlan-arena tourn : tournament
expect kvirlan-arena t : tournament trace
expect kvirlan-arena help re : render
expect kvirlan-arena --ver : --version
# A command's options, and nothing of another command's.
expect kvirlan-arena hill --ro : --rounds
expect kvirlan-arena render --fr : --frames
expect kvirlan-arena run --ro :
expect kvirlan-arena trace hunter.prg --o : --only
# Program files and folders; a picture; a folder; nothing for a number.
expect kvirlan-arena run '' : Guard.PRG frames games hunter.prg
expect kvirlan-arena run --small '' : Guard.PRG frames games hunter.prg
expect kvirlan-arena render --out '' : frames games shot.png
expect kvirlan-arena render --out = '' : frames games shot.png
expect kvirlan-arena render --frames f : frames
expect kvirlan-arena run --seed '' :
# After "--" every word is a file.
expect kvirlan-arena run -- -- :

[ $status -eq 0 ] && echo "completion ok"
exit $status
