#!/bin/bash
# Usage: BUILD_DIR=<build dir> bench/basis/peakMemory.sh   (needs /usr/bin/time, Debian package time)
# Peak resident memory of each size: the C++ whole call (stand-in host), the
# dense reference assembly, basisSolve in Octave, Octave's sparse build + A\b.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
B=${BUILD_DIR:-$root/build}
sizes=("100/K:3/F:200" "500/K:5/F:300" "2000/K:10/F:100" "20000/K:5/F:200")
for i in 0 1 2 3; do
  s=${sizes[$i]}
  r=$(/usr/bin/time -v $B/bench/basis/basisBench --benchmark_filter="^Call/P:$s\$" 2>&1 | grep "Maximum resident" | awk '{print $6}')
  echo "Call P:$s peakRSS_kB=$r"
  if [ $i -lt 2 ]; then
    r=$(/usr/bin/time -v $B/bench/basis/basisBench --benchmark_filter="^DenseAssembly/P:$s/" 2>&1 | grep "Maximum resident" | awk '{print $6}')
    echo "DenseAssembly P:$s peakRSS_kB=$r"
  fi
  for part in basis octave; do
    r=$(/usr/bin/time -v octave-cli --norc --no-gui --eval "addpath('$B/toolbox'); addpath('$root/bench'); only=$((i+1)); part='$part'; run('$root/bench/basis/octaveBasisBench.m')" 2>&1 | grep -E "Maximum resident|ms$" | tr '\n' ' ')
    echo "Octave $part P:$s $r"
  done
done
r=$(/usr/bin/time -v octave-cli --norc --no-gui --eval "x=1;" 2>&1 | grep "Maximum resident" | awk '{print $6}')
echo "Octave alone peakRSS_kB=$r"
