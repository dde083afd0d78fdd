#!/usr/bin/env bash
# Breeds the sixteen programs that join the fourteen examples in the hill
# server's benchmark (bench/hill_programs/bred-NN.prg): the champions of
# short evolver runs with fixed seeds, each against two of the examples.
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
  local a=${examples[$(((seed - 1) % ${#examples[@]}))]}
  local b=${examples[$(((seed * 5) % ${#examples[@]}))]}
  local name
  name=$(printf 'bred-%02d' "$seed")
  "$build/bin/kvirlan-arena" evolve --seed "$seed" --jobs 1 --budget 4000 --rounds 10 \
    --name "$name" --out "$work/$seed" "$a" "$b" >/dev/null
  cp "$work/$seed/champion.prg" "$here/hill_programs/$name.prg"
}
for seed in $(seq 16); do
  breed "$seed" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
done
wait
