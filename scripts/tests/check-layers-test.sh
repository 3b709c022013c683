#!/usr/bin/env bash
# The layering check itself: a planted upward include in a small tree must fail it, and
# the same tree without the include must pass.
set -euo pipefail
check=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/check-layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree"/{base,net,toolkit/core,analytics/sdk,analytics/tracker/tests,installer/src/download,tools/devserver/collector}
touch "$tree/installer/src/download/downloader.h" "$tree/tools/devserver/collector/collector.h"
printf '#include <string>\n#include "log.h"\n' >"$tree/base/log.cpp"
touch "$tree/base/log.h"
printf '#include "base/log.h"\n#include "toolkit/core/control.h"\n' >"$tree/toolkit/core/control.cpp"
touch "$tree/toolkit/core/control.h"
printf '#include "base/log.h"\n' >"$tree/net/proxy.cpp"
touch "$tree/net/proxy.h"
printf '#include "base/log.h"\n#include "net/proxy.h"\n#include "7z.h"\n' >"$tree/analytics/sdk/wire.cpp"
printf '#include "collector/collector.h"\n' >"$tree/analytics/tracker/tests/fixture.h"
bash "$check" "$tree" >/dev/null || { echo "a clean tree failed the check"; exit 1; }

expect_failure() {  # file, include line, what the check must name
  local file=$1 line=$2 saved
  saved=$(cat "$tree/$file")
  printf '%s\n' "$line" >>"$tree/$file"
  if out=$(bash "$check" "$tree" 2>&1); then
    echo "not caught: $file with $line"; exit 1
  fi
  grep -qF "$file" <<<"$out" || { echo "the failure does not name $file: $out"; exit 1; }
  printf '%s\n' "$saved" >"$tree/$file"
}
expect_failure toolkit/core/control.cpp '#include "download/downloader.h"'
expect_failure analytics/sdk/wire.cpp '#include "installer/src/download/downloader.h"'
expect_failure analytics/tracker/tests/fixture.h '#include "download/downloader.h"'
expect_failure base/log.cpp '#include "toolkit/core/control.h"'
expect_failure toolkit/core/control.cpp '#include "analytics/sdk/wire.cpp"'
expect_failure analytics/sdk/wire.cpp '#include "collector/collector.h"'
expect_failure base/log.cpp '#include "net/proxy.h"'
expect_failure toolkit/core/control.cpp '#include "net/proxy.h"'
expect_failure net/proxy.cpp '#include "toolkit/core/control.h"'
expect_failure net/proxy.cpp '#include "download/downloader.h"'
expect_failure base/log.cpp '#include <curl/curl.h>'
expect_failure base/log.cpp '#include <winhttp.h>'
echo "layering check: planted upward includes are caught"
