#!/usr/bin/env bash
# A signed sample package of exactly the size named, carrying that much random data as
# its payload (extracted as payload.bin into the install folder):
#   tools/package/make-sized-package.sh <Windows build folder> <MiB> <output.exe>
# Made from the build's unsigned package with its zv-add-payload, and signed with the
# build's test certificate as the build signs the sample package.
set -euo pipefail
build=${1:?Windows build folder}
mib=${2:?size in MiB}
output=${3:?output file}
dir=$build/tools/package
for f in zv-package-unsigned.exe zv-add-payload zv-package-payload-unsigned.exe zv-package-payload.exe \
         signing/cert.pem signing/key.pem; do
  [ -f "$dir/$f" ] || { echo "make-sized-package: missing $dir/$f (build the Windows tree)" >&2; exit 1; }
done
size() { stat -c %s "$1"; }
# What signing adds: as much as it added to the build's small payload package, whose
# signature has the same certificate, key and layout.
signature=$(( $(size "$dir/zv-package-payload.exe") - $(size "$dir/zv-package-payload-unsigned.exe") ))
image=$(( ($(size "$dir/zv-package-unsigned.exe") + 7) / 8 * 8 ))
total=$((mib * 1048576))
# Trailer 64 bytes; a payload of a multiple of 8 bytes needs no padding after it.
payload=$(( (total - signature - 64 - image) / 8 * 8 ))
[ "$payload" -ge 0 ] || { echo "make-sized-package: $mib MiB is smaller than the package itself" >&2; exit 1; }
rm -f "$output" "$output.unsigned"
head -c "$payload" /dev/urandom | "$dir/zv-add-payload" "$dir/zv-package-unsigned.exe" "$output.unsigned" payload.bin -
osslsigncode sign -certs "$dir/signing/cert.pem" -key "$dir/signing/key.pem" -n "ZelvanPDF sample" -h sha256 \
  -in "$output.unsigned" -out "$output" >/dev/null
rm -f "$output.unsigned"
if [ "$(size "$output")" != "$total" ]; then
  echo "make-sized-package: $output has $(size "$output") bytes, not $total" >&2
fi
