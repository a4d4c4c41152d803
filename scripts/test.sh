#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# Installs what is missing, builds tesvar and runs every test, inside a private
# network namespace (tesvar's start-up broadcasts a UDP probe on every interface).
#   BUILD_DIR=build  BUILD_TYPE=RelWithDebInfo  CMAKE_ARGS="..."  CTEST_ARGS="..."
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"

BUILD_DIR=${BUILD_DIR:-build}
jobs=$(nproc)
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j"$jobs"

# shellcheck disable=SC2086
in_private_netns ctest --test-dir "$BUILD_DIR" --no-tests=error --output-on-failure \
    -j"$jobs" ${CTEST_ARGS:-}
