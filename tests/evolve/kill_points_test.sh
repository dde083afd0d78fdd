#!/usr/bin/env bash
# A run stopped at every open, write, rename and folder made of its first
# generations, by a SIGKILL that strace's fault injector sends at that call,
# and one given a full disk at every write, goes on with --resume (or, when
# it was stopped before its run.json was whole, with the same --out again)
# to the bytes of the run never stopped; so does one given Ctrl-C at any of
# them, which ends with exit status 130.
# Usage: kill_points_test.sh KVIRLAN-ARENA EXAMPLES-FOLDER
set -uo pipefail
arena="$1"
examples="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "kill_points_test: $*" >&2; exit 1; }
if ! strace -f -o /dev/null true 2> /dev/null; then
  echo "kill_points_test: strace cannot trace here (no ptrace): skipped"
  exit 77
fi

options=(--seed 5 --small --islands 2 --population 5 --rounds 1 --migration 2 --generations 3
         --jobs 1)
opponents=("$examples/target.prg" "$examples/spinner.prg")
new_run() { "$arena" evolve "${options[@]}" --out "$work/run" "${opponents[@]}"; }
"$arena" evolve "${options[@]}" --out "$work/reference" "${opponents[@]}" > /dev/null ||
  fail "the reference run failed"

points=0
for plan in openat:signal=KILL write:signal=KILL rename:signal=KILL mkdir:signal=KILL \
            write:error=ENOSPC; do
  call=${plan%%:*}
  rm -rf "$work/run"
  calls=$(strace -f -qq -o >(grep -c "^[0-9]* *$call(" > "$work/count") -e trace="$call" \
            "$arena" evolve "${options[@]}" --out "$work/run" "${opponents[@]}" > /dev/null; \
          sleep 0.2; cat "$work/count")
  [ "$calls" -gt 0 ] || fail "no $call calls seen"
  for ((n = 1; n <= calls; n++)); do
    rm -rf "$work/run"
    # (In a subshell of its own, whose report of the kill is not wanted.)
    (strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:${plan#*:}:when=$n" \
      "$arena" evolve "${options[@]}" --out "$work/run" "${opponents[@]}" > /dev/null \
      2> "$work/stopped.err"; true) 2> /dev/null
    if ! "$arena" evolve --resume "$work/run" --jobs 2 > /dev/null 2> "$work/resume.err"; then
      if grep -q 'no run to go on with' "$work/resume.err"; then
        new_run > /dev/null 2> "$work/resume.err" ||
          fail "$plan at call $n: the new run again failed: $(cat "$work/resume.err")"
      else
        fail "$plan at call $n ($(cat "$work/stopped.err")): the resume failed: $(cat "$work/resume.err")"
      fi
    fi
    diff -r "$work/reference" "$work/run" > "$work/diff" ||
      fail "$plan at call $n: the folder differs from the run never stopped: $(head -c 600 "$work/diff")"
    points=$((points + 1))
  done
done
# Ctrl-C at every open, write and rename from the moment the tool watches for
# it: exit status 130 each time, never an end by the signal, and the run
# resumes to the same bytes.
for call in openat write rename; do
  rm -rf "$work/run"
  strace -f -qq -o "$work/trace" -e trace="rt_sigaction,$call" \
    "$arena" evolve "${options[@]}" --out "$work/run" "${opponents[@]}" > /dev/null
  before=$(sed -n '/rt_sigaction(SIGINT, {sa_handler=0x/q;p' "$work/trace" | grep -c " $call(")
  calls=$(grep -c " $call(" "$work/trace")
  for ((n = before + 1; n <= calls; n++)); do
    rm -rf "$work/run"
    # The shell tells an exit status of 130 and an end by SIGINT alike;
    # strace's record of the end tells them apart.
    strace -f -q -o "$work/trace" -e trace="$call" -e inject="$call:signal=INT:when=$n" \
      "$arena" evolve "${options[@]}" --out "$work/run" "${opponents[@]}" > /dev/null \
      2> "$work/stopped.err"
    ended=$(grep -o '+++ .* +++' "$work/trace" | tail -n 1)
    [ "$ended" = "+++ exited with 130 +++" ] ||
      fail "Ctrl-C at $call $n of $calls: the tool ended with [$ended], not exit status 130"
    "$arena" evolve --resume "$work/run" --jobs 2 > /dev/null 2> "$work/resume.err" ||
      fail "Ctrl-C at $call $n: the resume failed: $(cat "$work/resume.err")"
    diff -r "$work/reference" "$work/run" > "$work/diff" ||
      fail "Ctrl-C at $call $n: the folder differs from the run never stopped: $(head -c 600 "$work/diff")"
    points=$((points + 1))
  done
done
echo "kill_points_test: $points stops, each resumed to the run never stopped"
