#!/bin/sh
# Times our Boolean beside two peers on the very same inputs, case by case in
# one run (the machine is shared and noisy: compare within a run only): ours
# at one thread and at all threads, CGAL corefinement (exact predicates,
# inexact constructions) and manifold (WebAssembly, one thread), on the unit
# boxes and on the UV and geodesic sphere pairs of 1K to 80K faces, union and
# intersection. Every result mesh goes through the peers' one checker, so all
# tools are judged alike; the table goes to WORKDIR/results.md.
#
#   PEERS=DIR sh bench/boolean/compare_peers.sh [WORKDIR [REPS [CASE...]]]
#
# WORKDIR (default /tmp/plexa-boolean-peers) holds the inputs (about 54 MB),
# the peers' builds and every result; REPS (default 7) timed runs per figure,
# of which the median counts. CASE: box_xyz box_xy box_x box_same box_touch
# uv_1k ... uv_80k ico_1k ... ico_80k (default all).
# PLEXA_BENCH_BOOLEAN: our benchmark (default build/release/bin/plexa-bench-boolean
# of this checkout: cmake --build build/release --target plexa-bench-boolean).
# PEERS (required): the folder of the peers' scripts (gen_meshes.py,
# cgal_bool.cpp, manifold_bool.mjs, check_mesh.py, data/); they are run from
# there, never copied here.
# Needs python3, g++ with libcgal-dev libgmp-dev libmpfr-dev libboost-dev,
# node and npm (manifold-3d is installed into WORKDIR).
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${PEERS:-}" ] || [ ! -f "$PEERS/gen_meshes.py" ]; then
  echo "set PEERS to the folder of the peers' Boolean scripts (the one holding gen_meshes.py)" >&2
  exit 2
fi
PEERS=$(cd "$PEERS" && pwd)
W=${1:-/tmp/plexa-boolean-peers}
REPS=${2:-7}
CASES="box_xyz box_xy box_x box_same box_touch uv_1k uv_5k uv_20k uv_80k ico_1k ico_5k ico_20k ico_80k"
if [ $# -gt 2 ]; then
  shift 2
  CASES="$*"
fi
BENCH=${PLEXA_BENCH_BOOLEAN:-$ROOT/build/release/bin/plexa-bench-boolean}
if [ ! -x "$BENCH" ]; then
  echo "no benchmark at $BENCH: build it with cmake --build build/release --target plexa-bench-boolean" >&2
  exit 1
fi
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")
mkdir -p "$W/out"
cd "$W"

# The inputs, checked against the peers' record of them.
[ -f meshes/cases.json ] || python3 "$PEERS/gen_meshes.py" meshes > gen.log
python3 - "$PEERS/data/cases.json" meshes/cases.json <<'EOF'
import json, sys
want = {c["case"]: c for c in json.load(open(sys.argv[1]))}
for c in json.load(open(sys.argv[2])):
    for side in ("A", "B"):
        if c[side]["sha256"] != want[c["case"]][side]["sha256"]:
            sys.exit("meshes/%s_%s differs from the peers' inputs" % (c["case"], side))
EOF

# The peers, built and installed once per work folder.
if [ ! -x cgal_bool ]; then
  echo "building cgal_bool (about a minute)"
  g++ -O2 -DNDEBUG -std=c++17 "$PEERS/cgal_bool.cpp" -o cgal_bool -lgmp -lmpfr
fi
if [ ! -d node_modules/manifold-3d ]; then
  echo "installing manifold-3d@3.5.4"
  npm install --no-audit --no-fund manifold-3d@3.5.4 > npm.log 2>&1
fi
# node finds the package beside the script, so the script runs from here.
cp "$PEERS/manifold_bool.mjs" manifold_bool.mjs

: > results.txt
for c in $CASES; do
  echo "== $c $(date +%T)"
  for op in union intersection; do
    if ! "$BENCH" --meshes meshes --out out --case "$c" --op $op --repeat "$REPS" \
        > plexa.out 2> plexa.err; then
      echo "plexa $c $op not_run $(tr '\n' ' ' < plexa.err)" >> results.txt
    fi
    sed 's/^/plexa /' plexa.out >> results.txt
    ./cgal_bool corefine epick $op "meshes/${c}_A.off" "meshes/${c}_B.off" "$REPS" \
      "out/cgal-epick-$c-$op.off" | sed 's/^/cgal /' >> results.txt
  done
  node manifold_bool.mjs meshes "$REPS" "$c" | sed 's/^/manifold /' >> results.txt
done
python3 "$ROOT/bench/boolean/peers_table.py" "$PEERS" . > results.md
echo "done $(date +%T): $W/results.md"
