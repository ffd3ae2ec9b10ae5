#!/usr/bin/env bash
# Makes sure the Debian packages that the build needs are installed.
#   tools/deps.sh            what building the programs needs
#   tools/deps.sh --package  also what tools/package.sh needs
#   tools/deps.sh --test     also what the tests, benchmarks and fuzzer
#                            need, the package test's among them
# As root it installs what is missing with apt-get; otherwise it prints the
# install line and fails.
set -euo pipefail

packages=(g++ make cmake pkg-config ca-certificates libcurl4-openssl-dev
          libgumbo-dev zlib1g-dev libcmark-gfm-dev
          libcmark-gfm-extensions-dev libre2-dev)
# dpkg-shlibdeps declares the Debian package's dependencies.
if [[ "${1:-}" == "--package" || "${1:-}" == "--test" ]]; then
  packages+=(dpkg-dev)
fi
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev python3 clang
             libclang-rt-14-dev openssl util-linux bsdutils tmux
             groff-base cmark-gfm git shellcheck python3-yaml)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
