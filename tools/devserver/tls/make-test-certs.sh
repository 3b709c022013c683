#!/usr/bin/env bash
# Makes the throwaway certificates of the HTTPS test world into OUT_DIR:
#   ca.pem                the test root CA (tests make the machine trust it)
#   good.pem              localhost and 127.0.0.1, issued by the test CA
#   untrusted.pem         localhost, issued by a second CA that nothing trusts
#   expired.pem           localhost, issued by the test CA, valid only in 2020
#   wronghost.pem         other.example, issued by the test CA
#   unreachable-crl.pem   localhost, issued by the test CA, naming a revocation list
#                         on a closed loopback port
# each with its key beside it (<name>-key.pem). Nothing here is kept in the repository.
#
#   make-test-certs.sh OUT_DIR
set -euo pipefail
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null; }

ca() {  # name subject
  key "$work/$1-key.pem"
  openssl req -x509 -new -key "$work/$1-key.pem" -sha256 -days 3650 -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" -out "$work/$1.pem"
}

# leaf name issuer host [extra extension line] [start end]: dates as YYYYMMDDHHMMSSZ
leaf() {
  local name=$1 issuer=$2 host=$3 extra=${4:-} start=${5:-} end=${6:-}
  key "$out/$name-key.pem"
  openssl req -new -key "$out/$name-key.pem" -subj "/CN=$host" -out "$work/$name.csr"
  {
    echo "basicConstraints=critical,CA:FALSE"
    echo "keyUsage=critical,digitalSignature,keyEncipherment"
    echo "extendedKeyUsage=serverAuth"
    if [ "$host" = localhost ]; then echo "subjectAltName=DNS:localhost,IP:127.0.0.1"; else echo "subjectAltName=DNS:$host"; fi
    echo "subjectKeyIdentifier=hash"
    echo "authorityKeyIdentifier=keyid,issuer"
    if [ -n "$extra" ]; then echo "$extra"; fi
  } >"$work/$name.ext"
  if [ -z "$start" ]; then
    openssl x509 -req -in "$work/$name.csr" -CA "$work/$issuer.pem" -CAkey "$work/$issuer-key.pem" \
      -CAcreateserial -CAserial "$work/$issuer.srl" -sha256 -days 3650 \
      -extfile "$work/$name.ext" -out "$out/$name.pem" 2>/dev/null
  else
    # Dates in the past need the ca command and its small database.
    local db=$work/db-$name
    mkdir -p "$db"
    : >"$db/index.txt"
    openssl rand -hex 8 >"$db/serial"
    cat >"$db/ca.cnf" <<CNF
[ca]
default_ca = test
[test]
database = $db/index.txt
serial = $db/serial
new_certs_dir = $db
certificate = $work/$issuer.pem
private_key = $work/$issuer-key.pem
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
CNF
    openssl ca -batch -notext -config "$db/ca.cnf" -startdate "$start" -enddate "$end" \
      -extfile "$work/$name.ext" -in "$work/$name.csr" -out "$out/$name.pem" 2>/dev/null
  fi
}

ca test-ca "/CN=ZelvanPDF test root CA"
ca other-ca "/CN=ZelvanPDF untrusted test CA"
leaf good test-ca localhost
leaf untrusted other-ca localhost
leaf expired test-ca localhost "" 20200101000000Z 20200201000000Z
leaf wronghost test-ca other.example
# Port 9 (discard) on loopback has no listener: the list cannot be fetched.
leaf unreachable-crl test-ca localhost "crlDistributionPoints=URI:http://127.0.0.1:9/zv-test.crl"
cp "$work/test-ca.pem" "$out/ca.pem"
