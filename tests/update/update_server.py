#!/usr/bin/env python3
"""A local HTTPS server for the self-update tests, the TLS tests and the download benchmark.

Listens on 127.0.0.1 twice, on ports the system chooses: HTTPS with the given certificate, and
plain HTTP (for redirects that must not be followed). Once both accept connections it prints
"ready <https port> <http port>" on its standard output.

What each path (with its query) answers comes from the routes file, a JSON object keyed by path
and query, reread whenever it changes:
  status      HTTP status (200)
  body        the body as text (Latin-1, so any byte can be carried)
  bodyFile    a file streamed from disk in large pieces instead
  sendLength  whether a Content-Length is sent (true); without one the body ends when the
              connection closes
  stallAfter  send this many body bytes (the last one a moment after the others), then send
              nothing more until the client goes away
  redirectTo  answer with a redirect to this URL (status 302 unless a 3xx status is given)
Paths without a route get 404. Every request served is appended to the log file as one JSON
line: {"scheme", "path", "userAgent"}.
"""

import argparse
import http.server
import io
import json
import os
import socket
import ssl
import sys
import threading
import time

PIECE = 4 << 20


class Routes:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.stamp = None
        self.routes = {}

    def get(self, key):
        with self.lock:
            try:
                stat = os.stat(self.path)
                stamp = (stat.st_mtime_ns, stat.st_size, stat.st_ino)
            except FileNotFoundError:
                stamp = None
            if stamp != self.stamp:
                self.stamp = stamp
                self.routes = {}
                if stamp is not None:
                    with open(self.path, encoding="utf-8") as f:
                        self.routes = json.load(f)
            return self.routes.get(key)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        server = self.server
        with server.log_lock:
            with open(server.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps({"scheme": server.scheme, "path": self.path,
                                      "userAgent": self.headers.get("User-Agent", "")}) + "\n")
        route = server.routes.get(self.path)
        if route is None:
            self.send_error(404)
            return
        status = int(route.get("status", 200))
        if route.get("redirectTo"):
            self.send_response(status if 300 <= status < 400 else 302)
            self.send_header("Location", route["redirectTo"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return

        body_file = route.get("bodyFile")
        if body_file:
            size = os.path.getsize(body_file)
        else:
            body = route.get("body", "").encode("latin-1")
            size = len(body)
        send_length = route.get("sendLength", True)
        stall_after = int(route.get("stallAfter", -1))

        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if send_length:
            self.send_header("Content-Length", str(size))
        else:
            # The body ends with the connection.
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

        limit = size if stall_after < 0 else min(size, stall_after)
        # Before a stall the last byte comes a moment after the others: clients report progress
        # at most every so often, and one that got everything at once would never report it.
        last_apart = 1 if stall_after > 0 and limit > 0 else 0
        if body_file:
            with open(body_file, "rb") as f:
                self.send_from(f.read, limit - last_apart)
                self.pause_before_last(last_apart, f.read)
        else:
            self.send_from(io.BytesIO(body).read, limit - last_apart)
            self.pause_before_last(last_apart, io.BytesIO(body[limit - last_apart:]).read)
        if stall_after >= 0:
            self.wfile.flush()
            # Nothing more, until the client closes its end.
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass
            self.close_connection = True

    def send_from(self, read, count):
        while count > 0:
            piece = read(min(PIECE, count))
            if not piece:
                break
            self.wfile.write(piece)
            count -= len(piece)

    def pause_before_last(self, count, read):
        if count > 0:
            time.sleep(0.3)
            self.send_from(read, count)

    def log_message(self, format, *args):
        sys.stderr.write("update_server[%s]: %s\n" % (self.server.scheme, format % args))

    def handle(self):
        try:
            super().handle()
        except (ConnectionError, ssl.SSLError, socket.timeout):
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, scheme, context, routes, log_path, log_lock):
        super().__init__(("127.0.0.1", 0), Handler)
        self.scheme = scheme
        self.context = context
        self.routes = routes
        self.log_path = log_path
        self.log_lock = log_lock

    def finish_request(self, request, client_address):
        if self.context is None:
            super().finish_request(request, client_address)
            return
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            # A client that refuses the certificate (some tests want exactly that) or went away.
            sys.stderr.write("update_server: handshake with %s:%d failed: %s\n" % (*client_address, error))
            return
        try:
            super().finish_request(tls, client_address)
        finally:
            tls.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)

    routes = Routes(args.routes)
    log_lock = threading.Lock()
    secure = Server("https", context, routes, args.log, log_lock)
    plain = Server("http", None, routes, args.log, log_lock)
    for server in (secure, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdout.write("ready %d %d\n" % (secure.server_address[1], plain.server_address[1]))
    sys.stdout.flush()
    # Ends when the test closes our standard input or kills us.
    try:
        sys.stdin.read()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
