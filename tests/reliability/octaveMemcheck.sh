#!/usr/bin/env bash
# Runs the Octave tests of each module (the %! blocks of its help file) under
# Valgrind's memcheck, all modules at once, and fails when a test fails or
# when an invalid read or write, a bad free, a use of uninitialised memory or
# a definite leak has one of the modules on its stack. Octave's own reports
# (its startup leaves a few) are not the modules' and are ignored; the known
# ones are suppressed in octave.supp.
#
# usage: octaveMemcheck.sh VALGRIND OCTAVE TOOLBOX_DIR SUPPRESSIONS OUT_DIR FUNCTION...
set -uo pipefail
valgrind=$1 octave=$2 toolbox=$3 suppressions=$4 out=$5
shift 5
mkdir -p "$out"

# One BLAS thread, and no CPU-specific kernel Valgrind cannot decode.
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1

pids=()
for fn in "$@"; do
  "$valgrind" --tool=memcheck --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --keep-debuginfo=yes --num-callers=40 \
    --suppressions="$suppressions" --log-file="$out/$fn.log" \
    "$octave" --norc --no-gui --no-window-system --eval \
    "addpath('$toolbox'); [n, nmax] = test('$fn', 'quiet', stdout); printf('%s: %d of %d Octave tests passed under memcheck\n', '$fn', n, nmax); exit(nmax == 0 || n != nmax);" \
    >"$out/$fn.out" 2>&1 &
  pids+=($!)
done

status=0
i=0
for fn in "$@"; do
  if ! wait "${pids[$i]}"; then
    echo "$fn: the Octave tests failed under memcheck:"
    cat "$out/$fn.out"
    status=1
  else
    grep 'tests passed under memcheck' "$out/$fn.out"
  fi
  i=$((i + 1))
done

# A report is one block of the log between separator lines ("==pid== "). It
# is the modules' when a frame of its stack is in a module: the gateway
# mexFunction by name, or any frame shown by its object file (no debug info),
# a module of the toolbox's private/ folder (which the .m code calls) too.
modules=$(printf '|%s\\.mex' "$@")
modules="mexFunction$modules|/private/[A-Za-z]+\\.mex"
for fn in "$@"; do
  if ! awk -v modules="$modules" '
      function flush() {
        if (record ~ /(Invalid (read|write|free)|Mismatched free|uninitialised|definitely lost|overlap|Syscall param)/ &&
            record ~ modules) { printf "%s\n", record; found++ }
        record = ""
      }
      /^==[0-9]+== *$/ { flush(); next }
      { record = record $0 "\n" }
      END { flush(); exit found > 0 }' "$out/$fn.log"; then
    echo "$fn: memcheck found the reports above in the modules' code (log: $out/$fn.log)"
    status=1
  else
    echo "$fn: no memcheck report in the modules' code ($(grep -o 'ERROR SUMMARY: [0-9]* errors' "$out/$fn.log" | tail -1) in all, Octave's own)"
  fi
done
exit $status
