#!/usr/bin/python3
"""Local stand-ins for the maker's servers, for the online tests. Everything listens on 127.0.0.1
on ports free at start-up; nothing reaches the internet.

  - an HTTPS server whose certificate is signed by a test CA made here with the openssl tool, and
    the same handler over plain HTTP: files under WORK/www, the scripted time endpoint, the
    visitor counter, redirects, and fault modes (404, dropped connection, slow, oversized);
  - an SMTP server that requires STARTTLS and AUTH (aiosmtpd), recording each mail it accepts as
    WORK/mail/N.json, and a second one that offers no STARTTLS at all.

Run as a program it prints one JSON line with the ports and paths once every server answers, then
serves until its standard input closes (or a time limit passes). Tests import `start()` instead.
"""

import argparse
import asyncio
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import warnings
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# aiosmtpd warns about its own use of a deprecated session field on every login.
warnings.filterwarnings("ignore", category=DeprecationWarning)

MAIL_USER = "feedback@catcrew.test"
MAIL_PASSWORD = "s3cret-Pa55"


def make_ca(work):
    """A test CA, a server certificate for 127.0.0.1 signed by it, and a second, unrelated CA."""
    def run(*args):
        subprocess.run(["openssl", *args], cwd=work, check=True, capture_output=True, timeout=60)

    for name in ("ca", "other_ca"):
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN=Cat Crew {name}",
            "-keyout", f"{name}.key", "-out", f"{name}.pem")
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(work, "san.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
        "-extfile", "san.ext", "-out", "server.pem")


def png(width, height, rgba=(200, 80, 40, 255), claimed=None, truncate=False):
    """A PNG of one colour; `claimed` puts another size in its header, `truncate` cuts its data."""
    raw = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    data = zlib.compress(raw)
    if truncate:
        data = data[: len(data) // 3]

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    w, h = claimed or (width, height)
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def write_fixtures(www, base):
    os.makedirs(os.path.join(www, "crosspromo"), exist_ok=True)
    os.makedirs(os.path.join(www, "icons"), exist_ok=True)
    icons = {
        "a.png": png(64, 48),
        "b.png": png(32, 32, (10, 200, 90, 255)),
        "c.png": png(16, 24, (0, 0, 255, 255)),
        "d.png": png(8, 8),
        "huge_claim.png": png(4, 4, claimed=(100000, 100000)),
        "over_cap.png": png(4, 4, claimed=(5000, 16)),
        "truncated.png": png(64, 64, truncate=True),
        "not_a_picture.png": b"<html>this is not a picture</html>",
    }
    for name, data in icons.items():
        with open(os.path.join(www, "icons", name), "wb") as f:
            f.write(data)

    def feed(name, items):
        with open(os.path.join(www, "crosspromo", name), "w") as f:
            json.dump({"Items": items}, f)

    def app(letter, icon=None):
        return {"icon": f"{base}/icons/{icon or letter + '.png'}", "link": f"https://example.com/app/{letter}?ref=catcrew",
                "name": f"App {letter.upper()}"}

    feed("com.catcrew.four.json", [app("a"), app("b"), app("c"), app("d")])
    feed("com.catcrew.one.json", [app("a")])
    feed("com.catcrew.missing.json", [app("a"), app("b", "gone.png"), app("c")])
    feed("com.catcrew.empty.json", [])
    feed("com.catcrew.noicon.json", [{"link": "https://example.com/x", "name": "No Icon"}, app("b")])
    feed("com.catcrew.second_without.json", [app("a"), {"link": "https://example.com/y", "name": "Bare"}])
    with open(os.path.join(www, "crosspromo", "com.catcrew.garbage.json"), "w") as f:
        f.write('{"Items": [ {"icon": "x", ')
    with open(os.path.join(www, "crosspromo", "com.catcrew.bare.json"), "w") as f:
        json.dump([app("a")], f)
    with open(os.path.join(www, "crosspromo", "com.catcrew.deep.json"), "w") as f:
        f.write('{"Items": ' + "[" * 100000 + "]" * 100000 + "}")
    with open(os.path.join(www, "crosspromo", "com.catcrew.hostile.json"), "w") as f:
        json.dump({"Items": [{"icon": 5, "link": ["x"], "name": "N" * 5000}, "text", None,
                             {"icon": f"{base}/icons/a.png", "link": "https://example.com/ok", "name": "Fine"}]}, f)


class State:
    """What the handler serves and records; shared by the HTTPS and HTTP servers."""

    def __init__(self, work):
        self.work = work
        self.www = os.path.join(work, "www")
        self.lock = threading.Lock()
        self.requests_path = os.path.join(work, "requests.jsonl")

    def record(self, handler):
        with self.lock, open(self.requests_path, "a") as f:
            f.write(json.dumps({"path": handler.path, "headers": dict(handler.headers.items())}) + "\n")

    def next_time(self):
        """The time endpoint's scripted answers: one a line in WORK/time_answers, each request takes
        the next one and the last one repeats."""
        with self.lock:
            path = os.path.join(self.work, "time_answers")
            try:
                with open(path) as f:
                    answers = [line.rstrip("\n") for line in f]
            except FileNotFoundError:
                return "!404"
            served_path = path + ".served"
            served = int(open(served_path).read()) if os.path.exists(served_path) else 0
            with open(served_path, "w") as f:
                f.write(str(served + 1))
            return answers[min(served, len(answers) - 1)] if answers else ""


def make_handler(state, plain_port_box):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send(self, status, body=b"", content_type="text/plain"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            state.record(self)
            path = self.path.split("?")[0]
            if path.startswith("/status/"):
                return self.send(int(path.split("/")[2]), b"status page")
            if path == "/drop":
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if path == "/slow":
                time.sleep(5)
                return self.send(200, b"late")
            if path.startswith("/big/"):
                n = int(path.split("/")[2])
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if "nolength" not in self.path:
                    self.send_header("Content-Length", str(n))
                else:
                    self.close_connection = True
                self.end_headers()
                chunk = b"x" * 65536
                try:
                    while n > 0:
                        self.wfile.write(chunk[: min(n, len(chunk))])
                        n -= len(chunk)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                    pass
                return
            if path.startswith("/redirect/"):
                n = int(path.split("/")[2])
                if n == 0:
                    return self.send(200, b"arrived")
                self.send_response(302)
                self.send_header("Location", f"/redirect/{n - 1}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if path == "/downgrade":
                self.send_response(302)
                self.send_header("Location", f"http://127.0.0.1:{plain_port_box[0]}/counter/hit")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if path.startswith("/counter/") or path.startswith("/widget/"):
                return self.send(200, b"<html>counted</html>", "text/html")
            if path == "/time/getTime.php":
                answer = state.next_time()
                if answer == "!404":
                    return self.send(404, b"no time")
                if answer == "!drop":
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                return self.send(200, answer.encode())
            file = os.path.normpath(os.path.join(state.www, path.lstrip("/")))
            if file.startswith(state.www + os.sep) and os.path.isfile(file):
                with open(file, "rb") as f:
                    return self.send(200, f.read(), "application/octet-stream")
            return self.send(404, b"not found")

    return Handler


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_smtp(work, tls, name):
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult, LoginPassword

    mailbox = os.path.join(work, name)
    os.makedirs(mailbox, exist_ok=True)

    class Recorder:
        async def handle_DATA(self, server, session, envelope):
            n = len(os.listdir(mailbox))
            auth = getattr(session, "auth_data", None)
            login = auth.login.decode() if isinstance(auth, LoginPassword) else None
            with open(os.path.join(mailbox, f"{n}.json"), "w") as f:
                json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos, "login": login,
                           "tls": session.ssl is not None,
                           "data": envelope.content.decode("utf-8", "replace")}, f)
            return "250 OK"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == MAIL_USER \
            and auth_data.password.decode() == MAIL_PASSWORD
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    kwargs = {"authenticator": authenticator, "auth_required": True}
    if tls:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(os.path.join(work, "server.pem"), os.path.join(work, "server.key"))
        kwargs.update(tls_context=ctx, require_starttls=True)
    else:
        # No STARTTLS on offer; AUTH would only go over TLS, so a client that insisted gets nothing.
        kwargs.update(auth_require_tls=True)
    for _ in range(20):
        try:
            controller = Controller(Recorder(), hostname="127.0.0.1", port=free_port(), ready_timeout=10, **kwargs)
            controller.start()
            return controller, mailbox
        except (OSError, TimeoutError, RuntimeError):
            time.sleep(0.1)
    raise RuntimeError("no free port for the SMTP server")


def serve_http(state, ctx, box):
    for _ in range(20):
        try:
            server = ThreadingHTTPServer(("127.0.0.1", free_port()), make_handler(state, box))
            break
        except OSError:
            time.sleep(0.1)
    else:
        raise RuntimeError("no free port for the HTTP server")
    server.daemon_threads = True
    if ctx:
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def wait_ready(port, deadline):
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"server on port {port} did not come up")


def start(work):
    """Makes the CA and fixtures under `work` and starts every server; returns (info, stop)."""
    os.makedirs(work, exist_ok=True)
    make_ca(work)
    state = State(work)
    box = [0]
    plain = serve_http(state, None, box)
    box[0] = plain.server_address[1]
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(os.path.join(work, "server.pem"), os.path.join(work, "server.key"))
    https = serve_http(state, ctx, box)
    base = f"https://127.0.0.1:{https.server_address[1]}"
    write_fixtures(state.www, base)
    smtp, mailbox = start_smtp(work, True, "mail")
    smtp_plain, mailbox_plain = start_smtp(work, False, "mail_plain")
    deadline = time.time() + 20
    for port in (plain.server_address[1], https.server_address[1], smtp.port, smtp_plain.port):
        wait_ready(port, deadline)
    info = {
        "https": base, "http": f"http://127.0.0.1:{plain.server_address[1]}",
        "smtp_port": smtp.port, "smtp_plain_port": smtp_plain.port,
        "ca_file": os.path.join(work, "ca.pem"), "other_ca_file": os.path.join(work, "other_ca.pem"),
        "mailbox": mailbox, "mailbox_plain": mailbox_plain, "work": work,
        "requests": state.requests_path, "time_answers": os.path.join(work, "time_answers"),
        "mail_user": MAIL_USER, "mail_password": MAIL_PASSWORD,
    }

    def stop():
        for s in (https, plain):
            s.shutdown()
        for c in (smtp, smtp_plain):
            c.stop()

    return info, stop


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--limit", type=float, default=600, help="seconds before serving stops by itself")
    args = parser.parse_args()
    info, stop = start(os.path.abspath(args.dir))
    print(json.dumps(info), flush=True)
    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    done.wait(args.limit)
    stop()


if __name__ == "__main__":
    main()
