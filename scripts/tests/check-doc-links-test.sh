#!/usr/bin/env bash
# The document check itself: a small tree whose references all hold must pass; each
# planted broken link or missing backticked path must fail it and be named.
set -euo pipefail
check=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/check-doc-links.py
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree"/{docs/pics,base,net,scripts,installer/src/download}
touch "$tree/run" "$tree/scripts/setup.sh" "$tree/base/log.h" "$tree/net/proxy.h" "$tree/docs/pics/page.png" \
      "$tree/installer/src/download/downloader.h"
cat >"$tree/README.md" <<'MD'
# The program

![page](docs/pics/page.png) and [using it](docs/using.md#the-log-file), [below](#the-program).
`./run test`, `base/log.h`, `net/` and `download/downloader.h` (from an include root).
Not paths of the tree: `build/native/x`, `out/demo/`, `C:\Program Files\x`,
`http://127.0.0.1:PORT/pkg/x`, `fuzz/targets/<name>.cpp`, `/etc/hosts`, `-log=a/b`.

```
cat base/gone.h   # a command in a fenced block is not judged
```
MD
cat >"$tree/docs/using.md" <<'MD'
# Using it

## The log file

Back to [the front page](../README.md), beside it [pictures](pics/).
MD
git -C "$tree" init -q
git -C "$tree" add -A
python3 "$check" "$tree" >/dev/null || { python3 "$check" "$tree"; echo "a clean tree failed the check"; exit 1; }

expect_failure() {  # file, line to add, what the failure must name
  local file=$1 line=$2 name=$3 saved out
  saved=$(cat "$tree/$file")
  printf '%s\n' "$line" >>"$tree/$file"
  if out=$(python3 "$check" "$tree" 2>&1); then
    echo "not caught: $line in $file"; exit 1
  fi
  grep -qF "$file:" <<<"$out" && grep -qF -- "$name" <<<"$out" ||
    { echo "the failure does not name $file and $name: $out"; exit 1; }
  printf '%s\n' "$saved" >"$tree/$file"
}
expect_failure README.md 'See [the tests](docs/testing.md).' 'docs/testing.md'
expect_failure README.md '![gone](docs/pics/gone.png)' 'docs/pics/gone.png'
expect_failure README.md 'See [a section](docs/using.md#resuming).' '#resuming'
expect_failure docs/using.md 'See [up](../../outside.md).' '../../outside.md'
expect_failure README.md 'The proxy is in `base/proxy.h`.' 'base/proxy.h'
expect_failure README.md 'The rules: `docs/rules.md`.' 'docs/rules.md'
expect_failure docs/using.md 'Beside: `pics/other.png`.' 'pics/other.png'
expect_failure README.md 'Run `scripts/gone.sh --all` first.' 'scripts/gone.sh'
# A file on disk that git does not track (a build output, a leftover) does not count.
touch "$tree/base/untracked.h"
expect_failure README.md 'See `base/untracked.h`.' 'base/untracked.h'
echo "document check: planted broken links and missing paths are caught"
