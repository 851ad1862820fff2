#!/usr/bin/env bash
# Whole-process figures of a catalogue run of the headless measurer on the effect plug-ins the
# set-up installs from Debian (scripts/packages.txt: LV2, LADSPA, VST2 and VST3 folders under
# /usr/lib), each × (thd, linear-impulse):
#   - the whole set with the default -j (the number of cores); goal at most 45 s on 2 cores;
#   - a list of 20 of those plug-ins (the first 20 that measured ok); goal at most 4 s;
#   - with CATALOGUE_JOBS="1 2", the whole set again at each of those -j (for the notes).
# The cases per status of the whole run are printed to stderr, with the plug-ins that crashed
# or timed out. Every run's CPU time (user + system of the measurer and its children) and the
# load average when it ended are printed beside its wall time: on a shared machine the wall
# time says as much about the others' load as about the measurer.
#
# Usage: bench/catalogue-wall.sh [build folder]     (default: build-bench next to bench/)
# Prints "figure catalogue_debian_wall_s <s> s", "figure catalogue_debian_cpu_s <s> s",
# "figure catalogue_20_wall_s <s> s" and
# "ratio catalogue_debian_wall_of_goal <wall / 45 s>".
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-bench}

ninja -C "$build" klanquist_measure >&2

program=$build/klanquist-measure
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sources=()
for folder in /usr/lib/lv2 /usr/lib/ladspa /usr/lib/vst /usr/lib/lxvst /usr/lib/vst3; do
    [ -d "$folder" ] && sources+=(--plugins-from "$folder")
done

if [ ${#sources[@]} -eq 0 ]; then
    echo "catalogue-wall.sh: no Debian plug-in folder (run scripts/setup.sh)" >&2
    exit 1
fi

# Runs a command with its output to files; prints "<wall s> <cpu s> <load average>" of it.
timed() {
    python3 - "$@" <<'PY'
import os, resource, subprocess, sys, time
start = time.monotonic()
with open(os.environ["TIMED_OUT"], "w") as out, open(os.environ["TIMED_ERR"], "w") as err:
    subprocess.run(sys.argv[1:], stdout=out, stderr=err)
wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.2f %.2f %s" % (wall, usage.ru_utime + usage.ru_stime, open("/proc/loadavg").read().split()[0]))
PY
}

# The measurer's exit code says how the plug-ins fared (3 when one crashed), not whether the
# run worked: the JSON it leaves is what counts.
whole() {
    local json=$1; shift
    local figures
    figures=$(TIMED_OUT="$work/table.txt" TIMED_ERR="$work/progress.txt" \
              timed "$program" "${sources[@]}" --analyses thd,linear-impulse --json "$json" "$@")
    [ -s "$json" ] || { echo "catalogue-wall.sh: the run left no report" >&2; tail -n 20 "$work/progress.txt" >&2; exit 1; }
    echo "$figures"
}

read -r wall cpu load <<<"$(whole "$work/whole.json")"
echo "catalogue-wall.sh: whole set, default -j: $wall s wall, $cpu s CPU, load average $load" >&2

python3 - "$work/whole.json" >&2 <<'PY'
import collections, json, sys
report = json.load(open(sys.argv[1]))
cases = report["cases"]
counts = collections.Counter(c["status"] for c in cases)
print("catalogue-wall.sh: %d cases: %s" % (len(cases), ", ".join("%d %s" % (n, s) for s, n in counts.most_common())))
for c in cases:
    if c["status"] in ("crashed", "timedOut"):
        print("  %s %s (%s) %s: %s" % (c["status"], c["pluginName"], c["format"], c["analysis"], c["message"]))
PY

# Twenty plug-ins that measure: the first in the case order.
python3 - "$work/whole.json" >"$work/twenty.txt" <<'PY'
import json, sys
seen = []
for c in json.load(open(sys.argv[1]))["cases"]:
    if c["status"] == "ok" and c["plugin"] not in seen:
        seen.append(c["plugin"])
print("\n".join(seen[:20]))
PY

read -r twenty twentyCpu twentyLoad <<<"$(TIMED_OUT=/dev/null TIMED_ERR=/dev/null \
    timed "$program" --plugins-from "$work/twenty.txt" --analyses thd,linear-impulse --json "$work/twenty.json")"
echo "catalogue-wall.sh: 20 plug-ins: $twenty s wall, $twentyCpu s CPU, load average $twentyLoad" >&2

for jobs in ${CATALOGUE_JOBS:-}; do
    read -r jobWall jobCpu jobLoad <<<"$(whole "$work/j$jobs.json" -j "$jobs")"
    echo "catalogue-wall.sh: -j $jobs: $jobWall s wall, $jobCpu s CPU, load average $jobLoad" >&2
done

echo "figure catalogue_debian_wall_s $wall s"
echo "figure catalogue_debian_cpu_s $cpu s"
echo "figure catalogue_20_wall_s $twenty s"
awk -v w="$wall" 'BEGIN { printf "ratio catalogue_debian_wall_of_goal %.3f\n", w / 45 }'
