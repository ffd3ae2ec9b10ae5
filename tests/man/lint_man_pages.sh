#!/usr/bin/env bash
# Lints manual pages with groff's every warning, as man(1) formats them for
# a terminal and for print, and checks that each names the project's
# version: any warning or a stale version fails.
#   lint_man_pages.sh GROFF VERSION PAGE...
set -uo pipefail
groff=$1
version=$2
shift 2

status=0
for page in "$@"; do
  for device in utf8 ps; do
    warnings=$(LC_ALL=C.UTF-8 timeout 60 "$groff" -ww -z -man -T"$device" \
      "$page" 2>&1)
    rc=$?
    if [[ $rc -ne 0 || -n "$warnings" ]]; then
      echo "$page (-T$device): groff exit status $rc" >&2
      [[ -n "$warnings" ]] && echo "$warnings" >&2
      status=1
    fi
  done
  th=$(grep -m1 '^\.TH ' "$page")
  if [[ "$th" != *"\"catalogue tools $version\""* ]]; then
    echo "$page: the .TH line does not name version $version: $th" >&2
    status=1
  fi
done
exit $status
