#!/bin/sh
# Makes the test CA and the two server certificates the network tests trust. Run once in this
# folder; the results are committed, so the tests never need openssl.
set -eu
days=36500
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days $days \
  -subj "/CN=Vell Test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"
make_cert() { # name subject san
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$1.pem" -days $days \
    -extfile "$1.ext"
  rm -f "$1.csr" "$1.ext"
}
make_cert localhost "/CN=localhost" "DNS:localhost"
make_cert address "/CN=Vell test address" "IP:127.0.0.1"
rm -f ca.srl
