#!/bin/bash
# Runs the C++ benchmarks of two builds in turn, several rounds on one core,
# and prints per benchmark the median over the rounds of each build's median
# time. On a shared machine single runs vary by tens of percent; runs taken
# in turn see the same load, so their medians can be compared.
#
#   bench/compareBuilds.sh BEFORE_BUILD AFTER_BUILD [ROUNDS] [CORE]
#
# e.g. bench/compareBuilds.sh /tmp/before/build build 5 7, where
# /tmp/before is a checkout of an older commit built with this commit's
# bench/ sources (so that both builds run the same benchmarks). The times
# of frameCostBench and frameCostGradientBench are for a batch of 16
# evaluations.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 BEFORE_BUILD AFTER_BUILD [ROUNDS] [CORE]" >&2
    exit 2
fi
before=$1
after=$2
rounds=${3:-5}
core=${4:-0}

# benchmark binary (relative to a build) and its filter; benchmarks with
# different counters run apart, since one CSV table holds one set of columns
runs=(
    "bench/rotation/rotationBench|frameCost|descendFrame"
    "bench/rotation/rotationBench|drink"
    "bench/basis/basisBench|Call/P:20000"
    "bench/basis/basisBench|Import|Memcpy"
)

results=$(mktemp)
trap 'rm -f "$results"' EXIT

for round in $(seq 1 "$rounds"); do
    for side in before after; do
        build=$before
        [ "$side" = after ] && build=$after
        for run in "${runs[@]}"; do
            binary=${run%%|*}
            filter=${run#*|}
            OPENBLAS_NUM_THREADS=1 taskset -c "$core" "$build/$binary" --benchmark_filter="$filter" \
                --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv \
                2>/dev/null | grep '_median"' | awk -F, -v side="$side" '{ gsub(/"/, "", $1); sub(/_median$/, "", $1); print side, $1, $3, $5 }' >>"$results"
        done
    done
done

# name, then the median over the rounds for each side (with the unit)
printf '%-45s %14s %14s\n' benchmark before after
for name in $(awk '{ print $2 }' "$results" | sort -u); do
    line=$(printf '%-45s' "$name")
    for side in before after; do
        median=$(awk -v s="$side" -v n="$name" '$1 == s && $2 == n { print $3 }' "$results" | sort -g |
            awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
        unit=$(awk -v s="$side" -v n="$name" '$1 == s && $2 == n { print $4; exit }' "$results")
        line="$line $(printf '%11s %-2s' "$median" "$unit")"
    done
    echo "$line"
done
