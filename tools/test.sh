#!/usr/bin/env bash
# Installs what the build needs, then builds and runs every test: once plainly
# and once under AddressSanitizer with UndefinedBehaviorSanitizer.
#   tools/test.sh        the tests
#   tools/test.sh --ci   the same with warnings as errors, plus bounded
#                        fuzzing runs of the catalogue codec, of the
#                        in-place catalogue reader and of the store that
#                        copies, with clang
set -euo pipefail
cd "$(dirname "$0")/.."

ci=OFF
[[ "${1:-}" == "--ci" ]] && ci=ON
tools/deps.sh --test

jobs=$(nproc)

echo "== plain build and tests"
cmake -S . -B build -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=ON \
  -DWARNINGS_AS_ERRORS=$ci >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build-asan -DENABLE_SANITIZERS=ON -DBUILD_TESTING=ON \
  -DBUILD_BENCHMARKS=OFF \
  -DWARNINGS_AS_ERRORS=$ci >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [[ $ci == ON ]]; then
  echo "== fuzzing the codec, the in-place reader, the copying store and the Markdown list's sections, 45 seconds each"
  CXX=clang++ cmake -S . -B build-fuzz -DBUILD_FUZZER=ON -DBUILD_TESTING=OFF \
    -DBUILD_BENCHMARKS=OFF -DWARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build build-fuzz -j "$jobs" --target catalogue_fuzzer \
    catalogue_view_fuzzer store_text_fuzzer markdown_list_fuzzer
  for fuzzer in catalogue_fuzzer catalogue_view_fuzzer store_text_fuzzer; do
    corpus=build-fuzz/corpus-$fuzzer
    mkdir -p "$corpus"
    build-fuzz/fuzz/$fuzzer -max_total_time=45 -max_len=4096 \
      -timeout=10 -rss_limit_mb=4096 "$corpus" fuzz/corpus
  done
  corpus=build-fuzz/corpus-markdown_list_fuzzer
  mkdir -p "$corpus"
  build-fuzz/enlist/markdown_list_fuzzer -max_total_time=45 -max_len=4096 \
    -timeout=10 -rss_limit_mb=4096 "$corpus" fuzz/markdown_list_corpus
fi
echo "== all tests passed"
