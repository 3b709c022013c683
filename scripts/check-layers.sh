#!/usr/bin/env bash
# The tree reads bottom-up: base/ <- net/ <- analytics/ <- installer/ <- tools/, bench/, e2e/,
# and base/ <- toolkit/ <- installer/.
# Fails when a file of a lower layer includes a header of a layer it may not use.
#
#   scripts/check-layers.sh [source root]
#
# A quoted include is looked up as the compiler would find it in this tree: beside the
# including file, then from the root, then from the include roots of installer/src and
# tools/devserver. Includes that name no file of the tree (system and third-party
# headers) are not ours to judge.
set -euo pipefail
root=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)
cd "$root"

# What each lower layer may include, by top-level area. Tests of a layer may also use
# the test world (tools/), but never the installer.
allowed_for() {
  case $1 in
    base) echo "base" ;;
    net) echo "base net" ;;
    toolkit) echo "base toolkit" ;;
    analytics) echo "base net analytics" ;;
  esac
}

area_of() {  # path relative to the root -> its area
  case $1 in
    installer/*) echo installer ;;
    tools/*) echo tools ;;
    *) echo "${1%%/*}" ;;
  esac
}

resolve() {  # including file, included name -> path relative to the root, or nothing
  local dir candidate
  dir=$(dirname "$1")
  for candidate in "$dir/$2" "$2" "installer/src/$2" "tools/devserver/$2"; do
    if [ -f "$candidate" ]; then
      realpath --relative-to="$root" "$candidate"
      return
    fi
  done
}

bad=0
while IFS= read -r file; do
  layer=${file%%/*}
  allowed=$(allowed_for "$layer")
  case $file in */tests/*) allowed="$allowed tools" ;; esac
  while IFS= read -r name; do
    target=$(resolve "$file" "$name")
    [ -n "$target" ] || continue
    area=$(area_of "$target")
    case " $allowed " in
      *" $area "*) ;;
      *) printf '%s includes "%s" (%s): %s/ may not use %s/\n' "$file" "$name" "$target" "$layer" "$area"
         bad=1 ;;
    esac
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
done < <(find base net toolkit analytics -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) | sort)

# base/ is the ground floor of plain system helpers: the network libraries belong to net/.
while IFS= read -r hit; do
  printf '%s: base/ may not use a network library\n' "$hit"
  bad=1
done < <(grep -nEi '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(curl/|winhttp\.h|schannel\.h|wininet\.h|winsock2?\.h)' \
           $(find base -type f \( -name '*.h' -o -name '*.cpp' \) | sort) /dev/null || true)

if [ $bad -ne 0 ]; then
  echo "layering: upward includes found" >&2
  exit 1
fi
echo "layering: base/, net/, toolkit/ and analytics/ include nothing from above them"
