#!/usr/bin/env python3
"""A stand-in photo service on 127.0.0.1 for trying the uploader by hand.

Answers every upload (POST) with an OK answer and every account check (GET) as accepted, and
prints one line per request. Usage: scripts/test-service.py [port]   (default 8080)
"""
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Service(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, body: bytes) -> None:
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self) -> None:
        size = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(size)
        print(f"POST {self.path}: {size} bytes", flush=True)
        self.answer(b"<response><status>OK</status><message>Saved</message></response>")

    def do_GET(self) -> None:
        print(f"GET {self.path}", flush=True)
        self.answer(b"<response><event>Test service</event></response>")

    def log_message(self, *args) -> None:
        pass


if __name__ == "__main__":
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 8080
    print(f"test service on http://127.0.0.1:{port}", flush=True)
    ThreadingHTTPServer(("127.0.0.1", port), Service).serve_forever()
