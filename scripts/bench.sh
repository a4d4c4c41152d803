#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# Builds with the benchmarks (Release, build-bench) and runs them inside a private
# network namespace that has only a loopback interface: the micro benchmarks and the
# window's per-line work, then the
# load generator against tesvar (as installed, Japanese window; and with -e, English),
# the bare Qt window node (the floor), the Qt reference node and the POSIX node, RUNS runs
# each with ASKS asks per run, and prints medians, tesvar's ratios and the targets; then
# tesvar over TLS (stunnel in front of the load generator, certificates made by openssl at
# run time) against plain TCP, and a load generator that closes its sending side after its
# last ask, reading the answers all along or only after. First of all, the instructions per
# ask of tesvar and of the floor under callgrind, CG_RUNS sets of CG_ASKS and twice as many.
# BEFORE=PROGRAM adds another tesvar build (an older one, say) as tesvar-before to the
# callgrind counts, the end-to-end runs and the half-closing ones, for a before and after
# in one run.
#   BUILD_DIR=build-bench  RUNS=5  ASKS=500000  CG_RUNS=2  CG_ASKS=20000
#   MICRO_ARGS="--benchmark_min_time=0.5"  BEFORE=
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev valgrind

BUILD_DIR=$(realpath -m "${BUILD_DIR:-build-bench}")
RUNS=${RUNS:-5}
ASKS=${ASKS:-500000}
CG_RUNS=${CG_RUNS:-2}
CG_ASKS=${CG_ASKS:-20000}
before=()
if [[ -n ${BEFORE:-} ]]; then
    before=("tesvar-before=$(realpath "$BEFORE")")
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTESVAR_BENCH=ON -DBUILD_TESTING=OFF
cmake --build "$BUILD_DIR" -j"$(nproc)" --target tesvar barenode-qt refnode-qt refnode-posix \
    loadgen micro windowlines buttons tesvarctl ctlbench

bench="$BUILD_DIR/bench"
echo "== instructions per ask under callgrind"
in_private_netns "$bench/loadgen" --callgrind --runs "$CG_RUNS" --asks "$CG_ASKS" \
    "tesvar=$BUILD_DIR/app/tesvar" "${before[@]}" "bare=$bench/barenode-qt"
echo
echo "== micro benchmarks"
# shellcheck disable=SC2086
in_private_netns "$bench/micro" ${MICRO_ARGS:-}
echo
echo "== the window's work per answer and event"
# shellcheck disable=SC2086
in_private_netns "$bench/windowlines" ${MICRO_ARGS:-}
echo
echo "== the window's cost per followed change at 4 and 4,096 buttons"
in_private_netns "$bench/buttons"
echo
echo "== start with 4 and 4,096 buttons"
in_private_netns "$bench/loadgen" --runs "$RUNS" --asks 20000 --channels 4,4096 \
    "tesvar=$BUILD_DIR/app/tesvar"
echo
echo "== end to end"
in_private_netns "$bench/loadgen" --runs "$RUNS" --asks "$ASKS" \
    "tesvar=$BUILD_DIR/app/tesvar" "tesvar-e=$BUILD_DIR/app/tesvar -e" "${before[@]}" \
    "bare=$bench/barenode-qt" "qt=$bench/refnode-qt" "qt-ja=$bench/refnode-qt --label VELMを表示" \
    "posix=$bench/refnode-posix"
echo
echo "== every answer to a load generator that closes its side after its last ask"
# A build from before may lose answers here: the runs after it still go.
in_private_netns "$bench/loadgen" --runs "$RUNS" --asks 20000 --half-close read \
    "tesvar=$BUILD_DIR/app/tesvar" "${before[@]}" || echo "(answers were lost)"
in_private_netns "$bench/loadgen" --runs "$RUNS" --asks 200000 --half-close noread \
    "tesvar=$BUILD_DIR/app/tesvar" "${before[@]}" || echo "(answers were lost)"
echo
echo "== over TLS against plain TCP"
in_private_netns "$bench/loadgen" --runs "$RUNS" --asks "$ASKS" --tls "tesvar=$BUILD_DIR/app/tesvar"
echo
echo "== tesvarctl: exec to exit beside the window's start, and watch under a flood"
in_private_netns "$bench/ctlbench" --ctl "$BUILD_DIR/ctl/tesvarctl" --tesvar "$BUILD_DIR/app/tesvar"
