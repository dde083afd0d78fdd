#!/usr/bin/env bash
# Breeds the sixteen programs that join the fourteen examples in the hill
# server's benchmark (bench/hill_programs/bred-NN.prg): the champions of
# short evolver runs with fixed seeds, each bred from one example against
# two others (programs bred from random ones against a few opponents tend
# to stall one another to the cycle limit, which a hill of players' programs
# seldom does).
# The evolver is reproducible, so this makes the same files again.
#   bench/breed_hill_programs.sh [BUILD_DIR] [JOBS]
set -euo pipefail
build=${1:-build}
jobs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
examples=("$here"/../examples/*.prg)
work=$(mktemp -d /tmp/kvirlan-breed.XXXXXX)
trap 'rm -rf "$work"' EXIT
breed() {
  local seed=$1
  local n=${#examples[@]}
  local from=${examples[$(((seed - 1) % n))]}
  local a=${examples[$((seed % n))]}
  local b=${examples[$(((seed + 6) % n))]}
  local name
  name=$(printf 'bred-%02d' "$seed")
  "$build/bin/kvirlan-arena" evolve --seed "$seed" --jobs 1 --budget 4000 --rounds 10 \
    --from "$from" --name "$name" --out "$work/$seed" "$a" "$b" >/dev/null 2>&1
  cp "$work/$seed/champion.prg" "$here/hill_programs/$name.prg"
}
for seed in $(seq 16); do
  breed "$seed" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
done
wait
