#!/usr/bin/env python3
"""A loopback HTTP server for the updater's tests and benchmark, driven by a route table.

    updater_http_server.py ROUTES.json REQUEST_LOG [PORT_FILE CONTROL_PORT_FILE]

Prints the port it listens on (127.0.0.1) as its first line of output. A test under Wine, which
gets no pipe to a host program it starts, names two files instead: the port is written to
PORT_FILE, and the port of a second, control listener to CONTROL_PORT_FILE; the server then ends
when the first connection to the control port closes (or when none has come within a minute). ROUTES.json is read
again on every request, so a test can change the routes between runs. Each route is a path
mapped to an object with any of:
    "file": a file to send, or "text": the body itself
    "status": the HTTP status (200 when absent)
    "location": a redirect target (with a 3xx status)
    "chunk", "delay": send the body in pieces of "chunk" bytes with "delay" seconds between
    "length": the Content-Length to declare instead of the body's own
    "endless": true sends bytes until the client goes away, without a declared length
Every request's path is appended to REQUEST_LOG, one a line, before it is answered.
"""
import json
import os
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(self.path + "\n")
        with open(self.server.routes_path, encoding="utf-8") as f:
            routes = json.load(f)
        route = routes.get(self.path.split("?")[0])
        if route is None:
            self.send_error(404)
            return
        status = route.get("status", 200)
        try:
            if route.get("endless"):
                self.send_response(status)
                self.end_headers()
                block = b"\0" * 65536
                while True:
                    self.wfile.write(block)
            body_file = route.get("file")
            size = os.path.getsize(body_file) if body_file else len(route.get("text", "").encode())
            self.send_response(status)
            if "location" in route:
                self.send_header("Location", route["location"])
            self.send_header("Content-Length", str(route.get("length", size)))
            self.end_headers()
            if body_file:
                with open(body_file, "rb") as f:
                    self.send_body(f, route)
            else:
                self.send_pieces(route.get("text", "").encode(), route)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def send_body(self, f, route):
        if "delay" not in route:
            self.wfile.flush()
            self.connection.sendfile(f)
            return
        self.send_pieces(f.read(), route)

    def send_pieces(self, body, route):
        chunk = route.get("chunk", 65536)
        delay = route.get("delay", 0)
        for start in range(0, len(body), chunk):
            self.wfile.write(body[start:start + chunk])
            self.wfile.flush()
            if delay:
                time.sleep(delay)


def write_port_file(path, port):
    """Writes the port whole, then renames it in, so a reader never sees half a number."""
    with open(path + ".tmp", "w") as f:
        f.write("%d\n" % port)
    os.replace(path + ".tmp", path)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.routes_path, server.log_path = sys.argv[1], sys.argv[2]
    if len(sys.argv) < 5:
        print(server.server_address[1], flush=True)
        server.serve_forever()
        return
    control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    control.bind(("127.0.0.1", 0))
    control.listen(1)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    write_port_file(sys.argv[3], server.server_address[1])
    write_port_file(sys.argv[4], control.getsockname()[1])
    control.settimeout(60)
    try:
        link, _ = control.accept()
        link.settimeout(None)
        while link.recv(4096):
            pass
    except OSError:
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
