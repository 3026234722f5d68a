#!/bin/bash
# Runs reconstructShape of two toolboxes on the motion-capture sequences and
# prints their errors, iterations and seconds side by side
# (bench/reconstructionBench.m describes the table).
#
#   bench/compareReconstructions.sh OLD_TOOLBOX_DIR NEW_TOOLBOX_DIR [SEQUENCES] [KS]
#
# e.g. JOBS=8 bench/compareReconstructions.sh /tmp/old-scheme/build/toolbox build/toolbox
#      bench/compareReconstructions.sh /tmp/old-scheme/build/toolbox build/toolbox "pickup" "0 3"
# SEQUENCES (default "drink pickup drinkStatic pickupStatic") and KS (default
# "0 3 5 8") are space-separated lists. Each toolbox reconstructs in its own
# octave-cli processes (the two define functions of the same names), on one
# BLAS thread each; the runs go to .mat files in a temporary
# folder, which the new toolbox's process then scores. Set KEEP_RUNS=DIR to
# keep the .mat files in DIR instead.
#
# Beside them runs the trajectory-space peer (bench/trajectorySpacePeer.m)
# on the same sequences, one octave-cli process per sequence with the new
# toolbox on its path (among the new side's JOBS), at the Ks of PEER_KS, an
# Octave vector (default 2:15; those with 3K > min(2F, P - 1) are left out;
# PEER_KS="" runs no peer). The table shows it at its best K, chosen by the
# truth, and a second table its e3D and seconds at every K, e.g.
#      PEER_KS=2:13 bench/compareReconstructions.sh /tmp/old-scheme/build/toolbox build/toolbox "drink pickup" "0 3"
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


# Each (sequence, K) run is its own process, JOBS of them at a time
# (default 1), each on one BLAS thread; a side's runs are then joined into
# one file in the order of the lists.
jobs=${JOBS:-1}
# NEW_OPTIONS: name-value options for the new toolbox's calls, in Octave
# syntax, e.g. NEW_OPTIONS="'MaxIterations', 4000" to bound a long run.
newOptions=${NEW_OPTIONS:-}
peerKs=${PEER_KS-2:15}
peerChunks=()
for side in old new; do
    dir=$old
    options=""
    if [ "$side" = new ]; then dir=$new; options=$newOptions; fi
    echo "compareReconstructions: reconstructing with the $side toolbox ($dir), $jobs at a time" >&2
    parts=()
    for s in $sequences; do
        for k in $ks; do
            part="$runs/$side-$s-$k.mat"
            parts+=("'$part'")
            while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
            octave-cli --no-gui --norc --eval "addpath('$dir'); sequences = {'$s'}; modeCounts = $k; dataFolder = '$bench/../data'; runsFile = '$part'; runOptions = {$options}; run('$bench/reconstructionRuns.m');" >&2 &
        done
        # The peer over its Ks on this sequence, in a process of the new side.
        if [ "$side" = new ] && [ -n "$peerKs" ]; then
            part="$runs/peer-$s.mat"
            peerChunks+=("'$part'")
            while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
            octave-cli --no-gui --norc --eval "addpath('$dir'); sequences = {'$s'}; modeCounts = []; peerModeCounts = $peerKs; dataFolder = '$bench/../data'; runsFile = '$part'; run('$bench/reconstructionRuns.m');" >&2 &
        fi
    done
    wait
    list=$(IFS=,; echo "${parts[*]}")
    octave-cli --no-gui --norc --eval "parts = {$list}; all = []; for i = 1:numel(parts), p = load(parts{i}); if isempty(all), all = p.runs; else, all(end + 1) = p.runs; end, toolbox = p.toolbox; delete(parts{i}); end, runs = all; save('$runs/$side.mat', 'runs', 'toolbox', '-v7');" >&2
done
peerFiles=""
if [ ${#peerChunks[@]} -gt 0 ]; then
    list=$(IFS=,; echo "${peerChunks[*]}")
    octave-cli --no-gui --norc --eval "pieces = {$list}; merged = []; for i = 1:numel(pieces), p = load(pieces{i}); merged = [merged, p.peerRuns(:)']; toolbox = p.toolbox; delete(pieces{i}); end, peerRuns = merged; save('$runs/peer.mat', 'peerRuns', 'toolbox', '-v7');" >&2
    peerFiles="'$runs/peer.mat'"
fi
octave-cli --no-gui --norc --eval "addpath('$new'); dataFolder = '$bench/../data'; runFiles = {'$runs/old.mat', '$runs/new.mat'}; peerRunFiles = {$peerFiles}; labels = {'old', 'new'}; run('$bench/reconstructionBench.m');"
