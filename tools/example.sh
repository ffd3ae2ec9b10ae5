#!/usr/bin/env bash
# Installs what the build needs, builds the programs, and runs them on a
# scratch copy of the example catalogue in example/ (the repository's own
# files are never touched): one entry is added with enlist, answering its
# prompts through a pipe, then tabulate rebuilds README.md, which is shown,
# and vet checks the list.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh

cmake -S . -B build-example -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-example -j "$(nproc)" --target enlist tabulate vet
bin=$PWD/build-example

scratch=$(mktemp -d)
cp -R example/. "$scratch"
cd "$scratch"
echo "== scratch copy of the example catalogue: $scratch"

echo "== enlist -url https://www.zaproxy.org/"
# Name, description, type number, method.
printf 'OWASP ZAP\nWeb application security scanner and proxy\n1\nWVS\n' |
  "$bin/enlist/enlist" -url https://www.zaproxy.org/

echo
echo "== tabulate -q"
"$bin/tabulate/tabulate" -q

echo
echo "== README.md"
cat README.md

echo
echo "== vet"
"$bin/vet/vet"
