#!/usr/bin/env bash
# Builds the release packages: the programs in Release with gumbo, RE2 and
# cmark-gfm linked statically and warnings as errors, then CPack's archive
# and Debian package, each beside its .sha256.
#   tools/package.sh [BUILD_DIR]   default build-package; prints the paths
#                                  of the packages and their checksums
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh --package

build=${1:-build-package}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTATIC_DEPS=ON \
  -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target package >/dev/null
find "$build" -maxdepth 1 -type f \
  \( -name '*.tar.gz' -o -name '*.deb' -o -name '*.sha256' \) | LC_ALL=C sort
