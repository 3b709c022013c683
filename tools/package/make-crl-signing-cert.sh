#!/usr/bin/env bash
# Makes a code-signing certificate for an existing key, issued by a throwaway CA made
# here, naming a revocation list at CRL_URL, into OUT_DIR:
#   cert.pem   the certificate, then the CA's (the signature carries both, so the chain
#              can be built without the CA in any store)
#   key.pem    a copy of KEY, for signing
# The CA's key is thrown away: nothing here is kept in the repository.
#
#   make-crl-signing-cert.sh OUT_DIR KEY CRL_URL
set -euo pipefail
out=$1 signerKey=$2 crlUrl=$3
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/ca-key.pem" 2>/dev/null
openssl req -x509 -new -key "$work/ca-key.pem" -sha256 -days 3650 -subj "/CN=ZelvanPDF sample package CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -addext "subjectKeyIdentifier=hash" -out "$work/ca.pem"

openssl req -new -key "$signerKey" -subj "/CN=ZelvanPDF sample package signing" -out "$work/signer.csr"
cat >"$work/signer.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid,issuer
crlDistributionPoints=URI:$crlUrl
EXT
openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca-key.pem" \
  -set_serial "0x$(openssl rand -hex 8)" -sha256 -days 3650 -extfile "$work/signer.ext" \
  -out "$work/signer.pem" 2>/dev/null

cat "$work/signer.pem" "$work/ca.pem" >"$out/cert.pem"
cp "$signerKey" "$out/key.pem"
