#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for tests: serves files from one folder, and misbehaves on
request paths chosen on the command line, the way a broken or hostile server on the network would.

Command line (stable; the loader, update-check and web-updater tests all use it):

    loopback_http_server.py ROOT [--port-file FILE] [--log FILE] [--rule PATTERN=ACTION]...
                                 [--tls-cert PEM] [--exit-on-stdin-eof]
                                 [--control-port-file FILE]

    ROOT                 folder whose files are served: GET /a/b.xml sends ROOT/a/b.xml with
                         status 200, a missing file gives 404. Nothing outside ROOT is served.
    --port-file FILE     also write the port number to FILE (written whole, then renamed in).
    --log FILE           append each request's path (with its query) to FILE, one per line,
                         flushed at once. The file is created empty at start, so an empty file
                         means the server saw no request.
    --rule PATTERN=ACTION  requests whose path (without the query) matches PATTERN, an fnmatch
                         pattern such as /meta/release_tolvane.xml or /pages/*, get ACTION instead
                         of the file. The last matching rule wins. Actions:
        status:NNN         answer with status NNN and a short text body
        stall              accept and read the request, never answer
        trickle            status 200 and a chunked body that never ends, one byte a second
        endless            status 200 and a chunked body that never ends, as fast as possible
        redirect:URL       302 to URL (any scheme, e.g. file:///etc/passwd)
        redirect-loop      302 back to the same path, for ever
        slow:BYTES_PER_SECOND  the file, sent at that rate
    --tls-cert PEM       speak HTTPS with the certificate and private key in PEM (one file).
    --exit-on-stdin-eof  end when standard input reaches its end, so that a test that dies
                         takes its server with it (the test keeps a pipe to it open).
    --control-port-file FILE  the same for a test that cannot hand the server a pipe (a Windows
                         test program under Wine starts it as a host program): listen on a second
                         port of 127.0.0.1, write that port to FILE as --port-file does (after
                         --port-file), and end when the first connection to it closes, or when
                         none has come within a minute.

The first line on standard output is the port number; the server then runs until it is killed.
Python tests can instead call start_server(root, rules, log_path, tls_cert), which runs the server on a
thread of their own process and gives back a LoopbackServer with .port and .stop().
"""

import argparse
import fnmatch
import http.server
import mimetypes
import os
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse

ACTIONS = ("status", "stall", "trickle", "endless", "redirect", "redirect-loop", "slow")


def parse_rule(text):
    """'PATTERN=ACTION' -> (pattern, action, argument); raises ValueError on a bad rule."""
    pattern, sep, action = text.partition("=")
    if not sep or not pattern.startswith("/"):
        raise ValueError("rule must be /PATTERN=ACTION: %r" % text)
    name, _, argument = action.partition(":")
    if name not in ACTIONS:
        raise ValueError("unknown action %r in rule %r" % (name, text))
    if name == "status" and not (argument.isdigit() and 100 <= int(argument) <= 599):
        raise ValueError("status needs a code from 100 to 599: %r" % text)
    if name == "slow" and not (argument.isdigit() and int(argument) > 0):
        raise ValueError("slow needs a positive rate in bytes per second: %r" % text)
    if name == "redirect" and not argument:
        raise ValueError("redirect needs a target URL: %r" % text)
    return pattern, name, argument


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def version_string(self):
        return "loopback"

    def log_message(self, format, *args):  # quiet: the request log is the record
        pass

    def do_HEAD(self):
        self.handle_request(send_body=False)

    def do_GET(self):
        self.handle_request(send_body=True)

    def handle_request(self, send_body):
        self.close_connection = True
        self.server.record(self.path)
        path = urllib.parse.urlsplit(self.path).path
        rule = None
        for pattern, name, argument in self.server.rules:
            if fnmatch.fnmatchcase(path, pattern):
                rule = (name, argument)
        try:
            if rule is None:
                self.send_file(path, send_body, rate=None)
            else:
                getattr(self, "act_" + rule[0].replace("-", "_"))(path, rule[1], send_body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up, which is what most rules are for

    # ---- plain files ----

    def resolve(self, path):
        relative = urllib.parse.unquote(path).lstrip("/")
        full = os.path.realpath(os.path.join(self.server.root, relative))
        if full != self.server.root and not full.startswith(self.server.root + os.sep):
            return None
        return full if os.path.isfile(full) else None

    def send_file(self, path, send_body, rate):
        full = self.resolve(path)
        if full is None:
            self.act_status(path, "404", send_body)
            return
        with open(full, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", mimetypes.guess_type(full)[0] or "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if not send_body:
            return
        if rate is None:
            self.wfile.write(body)
            return
        # Ten pieces a second, at least one byte each.
        piece = max(1, rate // 10)
        for start in range(0, len(body), piece):
            if self.server.stopping.is_set():
                return
            self.wfile.write(body[start:start + piece])
            self.wfile.flush()
            time.sleep(piece / rate)

    # ---- rule actions ----

    def act_status(self, path, code, send_body):
        body = ("status %s for %s\n" % (code, path)).encode()
        self.send_response(int(code))
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def act_stall(self, path, argument, send_body):
        # Hold the connection open without a byte until the client leaves or the server stops.
        sock = self.connection
        while not self.server.stopping.is_set():
            readable, _, _ = select.select([sock], [], [], 0.5)
            if readable and not sock.recv(1024):
                return

    def act_trickle(self, path, argument, send_body):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        while send_body and not self.server.stopping.wait(1.0):
            self.wfile.write(b"1\r\nx\r\n")
            self.wfile.flush()

    def act_endless(self, path, argument, send_body):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = b"%x\r\n" % 65536 + b"e" * 65536 + b"\r\n"
        while send_body and not self.server.stopping.is_set():
            self.wfile.write(chunk)

    def act_redirect(self, path, target, send_body):
        self.send_redirect(target, send_body)

    def act_redirect_loop(self, path, argument, send_body):
        self.send_redirect(self.path, send_body)

    def send_redirect(self, target, send_body):
        body = b"moved\n"
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def act_slow(self, path, rate, send_body):
        self.send_file(path, send_body, rate=int(rate))


class LoopbackServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, root, rules=(), log_path=None, tls_cert=None):
        super().__init__(("127.0.0.1", 0), Handler)
        if tls_cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(tls_cert)
            # The handshake happens on the handler's thread, so a silent client blocks nobody else.
            self.socket = context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)
        self.root = os.path.realpath(root)
        self.rules = [parse_rule(r) if isinstance(r, str) else tuple(r) for r in rules]
        self.stopping = threading.Event()
        self.log_lock = threading.Lock()
        self.log_path = log_path
        if log_path:
            open(log_path, "w").close()
        self.thread = None

    def handle_error(self, request, client_address):
        # A client refusing our certificate, or hanging up, is what the TLS and bound tests expect.
        if isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError)):
            return
        super().handle_error(request, client_address)

    @property
    def port(self):
        return self.server_address[1]

    def record(self, path):
        if not self.log_path:
            return
        with self.log_lock, open(self.log_path, "a") as log:
            log.write(path + "\n")

    def stop(self):
        self.stopping.set()
        self.shutdown()
        self.server_close()
        if self.thread is not None:
            self.thread.join()


def start_server(root, rules=(), log_path=None, tls_cert=None):
    """Runs a server on a thread of this process. rules: 'PATTERN=ACTION' texts."""
    server = LoopbackServer(root, rules, log_path, tls_cert)
    server.thread = threading.Thread(target=server.serve_forever, daemon=True)
    server.thread.start()
    return server


def write_port_file(path, port):
    """Writes the port whole, then renames it in, so a reader never sees half a number."""
    temp = path + ".tmp"
    with open(temp, "w") as f:
        f.write("%d\n" % port)
    os.replace(temp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("root")
    parser.add_argument("--port-file")
    parser.add_argument("--log")
    parser.add_argument("--rule", action="append", default=[])
    parser.add_argument("--tls-cert")
    parser.add_argument("--exit-on-stdin-eof", action="store_true")
    parser.add_argument("--control-port-file")
    args = parser.parse_args()
    try:
        server = start_server(args.root, args.rule, args.log, args.tls_cert)
    except ValueError as error:
        parser.error(str(error))
    control = None
    if args.control_port_file:
        control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        control.bind(("127.0.0.1", 0))
        control.listen(1)
    if args.port_file:
        write_port_file(args.port_file, server.port)
    if control is not None:
        write_port_file(args.control_port_file, control.getsockname()[1])
    sys.stdout.write("%d\n" % server.port)
    sys.stdout.flush()
    if control is not None:
        control.settimeout(60)
        try:
            link, _ = control.accept()
            link.settimeout(None)
            while link.recv(4096):
                pass
        except OSError:
            pass
    elif args.exit_on_stdin_eof:
        while sys.stdin.buffer.read(4096):
            pass
    else:
        threading.Event().wait()
    server.stopping.set()
    os._exit(0)


if __name__ == "__main__":
    main()
