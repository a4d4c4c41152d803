#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# Builds the libFuzzer harnesses with clang into build-fuzz and runs each for
# FUZZ_SECONDS (default 60) from its seed corpus, inside a private network namespace
# (the harnesses talk to themselves over loopback). Any crash, sanitizer report, leak,
# time-out, broken invariant or harness that was not built fails the run; the input that caused it is kept in
# build-fuzz/findings/<harness>/.
#   BUILD_DIR=build-fuzz  FUZZ_SECONDS=60  FUZZERS="fuzz_amsg ..."  CMAKE_ARGS="..."
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

BUILD_DIR=$(realpath -m "${BUILD_DIR:-build-fuzz}")
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FUZZERS=${FUZZERS:-fuzz_itemsplitter fuzz_amsg fuzz_cfg fuzz_client fuzz_server}
jobs=$(nproc)
[ -n "${FUZZERS// /}" ] || { echo "fuzzing: no harness named in FUZZERS"; exit 1; }

# shellcheck disable=SC2086
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESVAR_FUZZ=ON -DBUILD_TESTING=OFF ${CMAKE_ARGS:-}
# shellcheck disable=SC2086
cmake --build "$BUILD_DIR" -j"$jobs" --target $FUZZERS

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$repo/lsan.supp:print_suppressions=0
export QT_QPA_PLATFORM=offscreen

failed=()
for f in $FUZZERS; do
    bin="$BUILD_DIR/fuzz/$f"
    if [ ! -x "$bin" ]; then
        echo "$f: not built ($bin missing)"
        failed+=("$f")
        continue
    fi
    work="$BUILD_DIR/corpus/$f"
    findings="$BUILD_DIR/findings/$f"
    rm -rf "$work" && mkdir -p "$work" "$findings"
    echo "== $f for ${FUZZ_SECONDS}s"
    # Seeds stay untouched in the repository: new inputs go to the working corpus.
    if in_private_netns "$bin" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$work" "$repo/fuzz/corpus/$f" > "$BUILD_DIR/$f.log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$BUILD_DIR/$f.log" | tail -n2 || true
    else
        echo "$f: FINDING (see $BUILD_DIR/$f.log and $findings/)"
        tail -n 40 "$BUILD_DIR/$f.log"
        failed+=("$f")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]}"
    exit 1
fi
echo "fuzzing: ${FUZZERS// /, } ran ${FUZZ_SECONDS}s each without a finding"
