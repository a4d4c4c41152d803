#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# Builds tesvar and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan and runs the whole suite the way scripts/test.sh does (inside a private
# network namespace). Any sanitizer report, a leak included, fails the test it occurs in.
#   BUILD_DIR=build-asan  BUILD_TYPE=RelWithDebInfo  CMAKE_ARGS="..."  CTEST_ARGS="..."
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"

BUILD_DIR=${BUILD_DIR:-build-asan}
jobs=$(nproc)
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DTESVAR_SANITIZE=address,undefined ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j"$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$repo/lsan.supp:print_suppressions=0
# shellcheck disable=SC2086
in_private_netns ctest --test-dir "$BUILD_DIR" --no-tests=error --output-on-failure \
    -j"$jobs" ${CTEST_ARGS:-}
