#!/bin/sh
# Runs a TLS test program against a local HTTPS server whose certificates are made here, afresh
# for every run:
#   with_https_server.sh [--wine] <work dir> <program> [<argument>...]
# In <work dir> (emptied first): a CA ("Kestrum Test CA") that issues the server's certificate
# (for 127.0.0.1), and a second CA of the same name shape that issued nothing the server uses.
# The program learns where everything is from the environment:
#   KESTRUM_TLS_URL       https://127.0.0.1:<port>/hello
#   KESTRUM_TLS_BODY      what that page holds
#   KESTRUM_TLS_CA        the CA that issued the server's certificate (PEM)
#   KESTRUM_TLS_OTHER_CA  the CA that did not
# --wine gives the files as Windows paths (wine's Z: drive is the root of this file system).
# The program's exit status is the script's; the server ends with it.
set -eu

path_prefix=
if [ "${1:-}" = --wine ]; then
    path_prefix=Z:
    shift
fi
[ $# -ge 2 ] || { echo "usage: $0 [--wine] <work dir> <program> [<argument>...]" >&2; exit 2; }
work=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Certificates valid from now for two days; EC keys, which take no time to make.
make_ca() { # <name> <common name>
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/O=Kestrum Tests/CN=$2" -keyout "$work/$1.key" -out "$work/$1.pem" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_ca ca "Kestrum Test CA"
make_ca other-ca "Kestrum Test CA (not the issuer)"
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -subj "/O=Kestrum Tests/CN=kestrum-test-server" -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf '%s\n' "subjectAltName=IP:127.0.0.1" "basicConstraints=critical,CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -days 2 -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
openssl verify -CAfile "$work/ca.pem" "$work/server.pem" >/dev/null

# A body no earlier run could have left anywhere.
body="Kestrum TLS test $(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"

# The update tests' server (tests/update/update_server.py) with one page. It runs until its
# standard input ends: a pipe this script holds open, so the server goes with the script.
printf '{"/hello": {"body": "%s"}}\n' "$body" >"$work/routes.json"
mkfifo "$work/server-input"
exec 3<>"$work/server-input"
python3 "$here/../update/update_server.py" --cert "$work/server.pem" --key "$work/server.key" \
    --routes "$work/routes.json" --log "$work/requests.log" <"$work/server-input" >"$work/ready" 2>"$work/server.log" &
server=$!
trap 'exec 3>&-; kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

# Ready once it says so ("ready <https port> <http port>"); a server that died instead ends the
# test at once.
tries=0
while ! grep -q '^ready ' "$work/ready" 2>/dev/null; do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "the HTTPS server did not start:" >&2
        cat "$work/server.log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
        echo "the HTTPS server did not report its port within a minute" >&2
        exit 1
    fi
    sleep 0.1
done
port=$(awk '/^ready /{print $2}' "$work/ready")

export KESTRUM_TLS_URL="https://127.0.0.1:$port/hello"
export KESTRUM_TLS_BODY="$body"
export KESTRUM_TLS_CA="$path_prefix$work/ca.pem"
export KESTRUM_TLS_OTHER_CA="$path_prefix$work/other-ca.pem"

status=0
"$@" || status=$?
echo "--- the HTTPS server's log:" >&2
cat "$work/server.log" >&2
exit "$status"
