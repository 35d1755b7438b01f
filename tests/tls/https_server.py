#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the TLS tests.

Serves one page, GET /hello, whose body is the text given with --body; everything else is 404.
It listens on a port the system chooses and writes that port to --port-file (by renaming a
finished file, so a reader never sees half of it) once it accepts connections. Handshakes run in
the connection's own thread: a client that rejects the certificate costs one thread, not the
server.
"""

import argparse
import http.server
import os
import ssl
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if self.path != "/hello":
            self.send_error(404)
            return
        body = self.server.body
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        sys.stderr.write("https_server: %s\n" % (format % args))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context, body):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context
        self.body = body

    def finish_request(self, request, client_address):
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            # The client refused the certificate (that is what some tests want) or went away.
            sys.stderr.write("https_server: handshake with %s:%d failed: %s\n" % (*client_address, error))
            return
        try:
            super().finish_request(tls, client_address)
        finally:
            tls.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True, help="the server's certificate chain (PEM)")
    parser.add_argument("--key", required=True, help="the server's private key (PEM)")
    parser.add_argument("--body", required=True, help="the body of GET /hello")
    parser.add_argument("--port-file", required=True, help="where the port goes once the server listens")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)

    server = Server(context, args.body.encode("utf-8"))
    partial = args.port_file + ".partial"
    with open(partial, "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(partial, args.port_file)
    sys.stderr.write("https_server: listening on 127.0.0.1:%d\n" % server.server_address[1])
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
