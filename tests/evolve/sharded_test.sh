#!/usr/bin/env bash
# A run shared out as tasks, one island's epoch each, started as separate
# processes by GNU parallel epoch after epoch, then gathered: its folder must
# hold the same bytes as the same run played in one process.
# Usage: sharded_test.sh KVIRLAN-ARENA EXAMPLES-FOLDER
set -euo pipefail
arena="$1"
examples="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "sharded_test: $*" >&2; exit 1; }

options=(--seed 8 --small --islands 3 --population 5 --rounds 1 --migration 2 --generations 6)
opponents=("$examples/target.prg" "$examples/spinner.prg" "$examples/wanderer.prg")
"$arena" evolve "${options[@]}" --jobs 2 --out "$work/one" "${opponents[@]}" > "$work/one.out"

"$arena" evolve "${options[@]}" --prepare --out "$work/shared" "${opponents[@]}" > "$work/prepare.out"
grep -q ', 3 islands, 3 epochs of 2 generations$' "$work/prepare.out" || fail "prepare said: $(cat "$work/prepare.out")"
# A task whose epoch before is not there yet is refused, and writes nothing.
if "$arena" evolve --resume "$work/shared" --island 1 --epoch 2 2> "$work/early.err"; then
  fail "epoch 2 was played before epoch 1"
fi
grep -q 'must be played first' "$work/early.err" || fail "early task said: $(cat "$work/early.err")"
[ ! -e "$work/shared/islands" ] || fail "the refused task wrote into the folder"

for epoch in 1 2 3; do
  # The islands in another order than their numbers: arrival order must not matter.
  parallel --will-cite --halt now,fail=1 \
    "$arena" evolve --resume "$work/shared" --island {} --epoch "$epoch" --jobs 1 ::: 3 1 2 > /dev/null
done
"$arena" evolve --resume "$work/shared" > "$work/shared.out"

diff -r "$work/one" "$work/shared" || fail "the shared run's folder differs from the one-process run's"
diff <(head -n 2 "$work/one.out") <(head -n 2 "$work/shared.out") || fail "the summaries differ"

# The same with an arms race, racing, the map, immigrants and --maximin: a
# task derives its epoch's hall from the island files of the epoch before,
# every island's.
options=(--seed 8 --small --islands 3 --population 5 --rounds 2 --migration 2 --generations 6
         --coevolve --hall-size 2 --race --map --immigrants 1 --maximin)
"$arena" evolve "${options[@]}" --jobs 2 --out "$work/arms-one" "${opponents[@]}" > "$work/arms-one.out"
"$arena" evolve "${options[@]}" --prepare --out "$work/arms" "${opponents[@]}" > /dev/null
for epoch in 1 2 3; do
  parallel --will-cite --halt now,fail=1 \
    "$arena" evolve --resume "$work/arms" --island {} --epoch "$epoch" --jobs 1 ::: 2 3 1 > /dev/null
done
"$arena" evolve --resume "$work/arms" > "$work/arms.out"
diff -r "$work/arms-one" "$work/arms" || fail "the shared arms race's folder differs from the one-process run's"
