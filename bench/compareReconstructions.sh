#!/bin/bash
# Runs reconstructShape of two toolboxes on the motion-capture sequences and
# prints their errors, iterations and seconds side by side
# (bench/reconstructionBench.m describes the table).
#
#   bench/compareReconstructions.sh OLD_TOOLBOX_DIR NEW_TOOLBOX_DIR [SEQUENCES] [KS]
#
# e.g. bench/compareReconstructions.sh /tmp/old-scheme/build/toolbox build/toolbox
#      bench/compareReconstructions.sh /tmp/old-scheme/build/toolbox build/toolbox "pickup" "0 3"
# SEQUENCES (default "drink pickup drinkStatic pickupStatic") and KS (default
# "0 3 5 8") are space-separated lists. Each toolbox reconstructs in its own
# octave-cli process (the two define functions of the same names), one after
# the other on one BLAS thread; the runs go to .mat files in a temporary
# folder, which the new toolbox's process then scores. Set KEEP_RUNS=DIR to
# keep the .mat files in DIR instead.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_TOOLBOX_DIR NEW_TOOLBOX_DIR [SEQUENCES] [KS]" >&2
    exit 2
fi
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
sequences=${3:-drink pickup drinkStatic pickupStatic}
ks=${4:-0 3 5 8}
bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for dir in "$old" "$new"; do
    if [ ! -f "$dir/reconstructShape.m" ]; then
        echo "$0: $dir holds no reconstructShape.m (give a built toolbox folder)" >&2
        exit 2
    fi
done

if [ -n "${KEEP_RUNS:-}" ]; then
    runs=$KEEP_RUNS
    mkdir -p "$runs"
else
    runs=$(mktemp -d)
    trap 'rm -rf "$runs"' EXIT
fi
export OPENBLAS_NUM_THREADS=1

# Octave text: a cell of quoted names and a row of numbers.
cellOf() { local out="" w; for w in $1; do out="$out, '$w'"; done; echo "{${out#, }}"; }
settings="sequences = $(cellOf "$sequences"); modeCounts = [$ks]; dataFolder = '$bench/../data';"

for side in old new; do
    dir=$old
    [ "$side" = new ] && dir=$new
    echo "compareReconstructions: reconstructing with the $side toolbox ($dir)" >&2
    octave-cli --no-gui --norc --eval "addpath('$dir'); $settings runsFile = '$runs/$side.mat'; run('$bench/reconstructionRuns.m');" >&2
done
octave-cli --no-gui --norc --eval "addpath('$new'); dataFolder = '$bench/../data'; runFiles = {'$runs/old.mat', '$runs/new.mat'}; labels = {'old', 'new'}; run('$bench/reconstructionBench.m');"
