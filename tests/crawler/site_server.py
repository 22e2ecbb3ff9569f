"""A local stand-in for the job site, over HTTPS on 127.0.0.1.

Result pages:  /list/120000,000000,0000,00,9,99,<keyword>,2,<n>.html?<query>
    served from fixtures/crawler/list/<keyword>/<n>.html when the keyword names a folder there,
    otherwise from fixtures/crawler/list/default/. A page number without a file gives a result
    page without postings. The keyword "missing" answers 404; page 2 of "slow" answers after a
    few seconds. Made from fixtures/crawler/pieces/: "nearblock", a near-miss block before and
    after 50 postings; "crafted", about 2.2 MB of near-miss blocks and postings taking turns.
Posting pages: /job/<name>.html from fixtures/crawler/job/<name>.html; /slow/<name>.html the
    same after a few seconds; /cut/<name>.html the same with the connection closed half-way
    through the announced body; /flaky/<key>/<name>.html answers 404 the first time a key is
    asked for and the page after that; /big/<n>.html the page "full" padded to about 60 KB.
A fixture holding "<!--CUT-->" is sent up to that mark, with the whole length announced.
Unreliable pages (key: any word, so each test has its own count):
    /status/<code>/<key>/<n>/<name>.html answers <code> the first n times, then the posting page;
    "?retry-after=<v>" adds "Retry-After: <v>", "?retry-after=date+<s>" a date s seconds ahead;
    /reset/<key>/<n>/<name>.html resets the connection without an answer the first n times;
    /hang/<name>.html answers nothing for a minute; /latency/<ms>/<name>.html answers after ms;
    GET /peak answers the most /latency/ requests that were in progress at once, and starts
    counting afresh.
Result pages in any region (the six digits after /list/). The keyword "unavailable" answers 503
with "Retry-After: 7"; "dying<key>" answers its first request from fixtures/crawler/list/java and
503 after that; "flaky<key>" answers each page 503 the first time it is asked for.
Anything else answers 404.

Fixture files are UTF-8; "{BASE}" in them becomes https://127.0.0.1:<port>. They are sent in GBK
unless their name contains "utf8". Every request line received is appended (as raw bytes, one per
line) to the file named by --requests, before the answer is sent.

Prints "PORT <n>" on stdout once listening, nothing else.
"""

import argparse
import email.utils
import http.server
import os
import re
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures", "crawler")
TLS = os.path.join(HERE, "..", "fixtures", "tls")

LIST_PATH = re.compile(rb"^/list/\d{6},000000,0000,00,9,99,(.*),2,(\d+)\.html(\?.*)?$", re.S)
RESET = "reset"
HANG_SECONDS = 60
SLOW_SECONDS = 3
BIG_PAGE_BYTES = 60 * 1024
CRAFTED_PAGE_BYTES = 2200 * 1024
NEAR_BLOCK_POSTINGS = 50
CUT_MARK = b"<!--CUT-->"

EMPTY_RESULT_PAGE = ('<html>\r\n<head>\r\n<meta http-equiv="Content-Type" '
                     'content="text/html; charset=gbk">\r\n</head>\r\n<body>\r\n'
                     '<div class="dw_table" id="resultList">\r\n</div>\r\n</body>\r\n</html>\r\n')


def percent_decode(raw):
    return re.sub(rb"%([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), raw)


class Site:
    def __init__(self, requests_file):
        self.requests_file = requests_file
        self.lock = threading.Lock()
        self.base = ""
        self.flaky_seen = set()
        self.counts = {}
        self.running = 0
        self.peak = 0

    def count(self, key):
        """How often key was asked for before, counting this time."""
        with self.lock:
            self.counts[key] = self.counts.get(key, 0) + 1
            return self.counts[key]

    def latency(self, ms):
        with self.lock:
            self.running += 1
            self.peak = max(self.peak, self.running)
        time.sleep(ms / 1000.0)
        with self.lock:
            self.running -= 1

    def take_peak(self):
        with self.lock:
            peak, self.peak = self.peak, 0
            return peak

    def record(self, request_line):
        if not self.requests_file:
            return
        with self.lock, open(self.requests_file, "ab") as f:
            f.write(request_line + b"\n")

    def page(self, *parts):
        path = os.path.join(FIXTURES, *parts)
        if not os.path.isfile(path):
            return None
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read().replace("{BASE}", self.base)
        return text.encode("utf-8" if "utf8" in parts[-1] else "gbk")

    def big_page(self):
        page = self.page("job", "full.html")
        filler_line = ('<div class="tCompany_text">业务开发 software development and '
                       'maintenance, 软件测试 and support</div>\r\n').encode("gbk")
        half = (BIG_PAGE_BYTES - len(page)) // 2
        filler = filler_line * max(1, half // len(filler_line))
        cut = page.index(b"<body>") + len(b"<body>\r\n")
        end = page.index(b"</body>")
        return page[:cut] + filler + page[cut:end] + filler + page[end:]

    def postings_page(self, content):
        """A result page of one page around content (GBK bytes)."""
        frame = self.page("pieces", "frame.html")
        return frame.replace(b"{CONTENT}", content)

    def posting(self, n):
        return self.page("pieces", "posting.html").replace(b"{N}", str(n).encode())

    def near_block_page(self):
        block = self.page("pieces", "near_miss_block.html")
        postings = b"".join(self.posting(n) for n in range(1, NEAR_BLOCK_POSTINGS + 1))
        return self.postings_page(block + postings + block)

    def crafted_page(self):
        block = self.page("pieces", "near_miss_block.html")
        parts = []
        size = 0
        n = 0
        while size < CRAFTED_PAGE_BYTES:
            n += 1
            part = block + self.posting(n)
            parts.append(part)
            size += len(part)
        return self.postings_page(b"".join(parts))

    def first_time(self, key):
        with self.lock:
            if key in self.flaky_seen:
                return False
            self.flaky_seen.add(key)
            return True

    def answer(self, raw_path):
        """(status, body, bytes to send) for a request target; fewer bytes than the body's cut it."""
        status, body = self.whole_answer(raw_path)
        mark = body.find(CUT_MARK)
        if mark >= 0:
            return status, body, mark
        m = re.match(rb"^/cut/", raw_path)
        if m and status == 200:
            return status, body, len(body) // 2
        return status, body, len(body)

    def unreliable_answer(self, raw_path):
        """(status, body, extra headers) for the unreliable pages, or None for other targets."""
        path, _, query = raw_path.partition(b"?")
        m = re.match(rb"^/status/(\d{3})/(\w+)/(\d+)/(\w+)\.html$", path)
        if m:
            if self.count(b"status/" + m.group(2)) <= int(m.group(3)):
                headers = {}
                q = re.match(rb"^retry-after=(.*)$", query)
                if q:
                    value = q.group(1).decode()
                    if value.startswith("date+"):
                        value = email.utils.formatdate(time.time() + int(value[5:]), usegmt=True)
                    headers["Retry-After"] = value
                return int(m.group(1)), b"", headers
            return 200, self.page("job", m.group(4).decode() + ".html"), {}
        m = re.match(rb"^/reset/(\w+)/(\d+)/(\w+)\.html$", path)
        if m:
            if self.count(b"reset/" + m.group(1)) <= int(m.group(2)):
                return RESET, b"", {}
            return 200, self.page("job", m.group(3).decode() + ".html"), {}
        m = re.match(rb"^/hang/(\w+)\.html$", path)
        if m:
            time.sleep(HANG_SECONDS)
            return RESET, b"", {}
        m = re.match(rb"^/latency/(\d+)/(\w+)\.html$", path)
        if m:
            self.latency(int(m.group(1)))
            return 200, self.page("job", m.group(2).decode() + ".html"), {}
        if path == b"/peak":
            return 200, str(self.take_peak()).encode(), {}
        m = LIST_PATH.match(raw_path)
        if m:
            name = percent_decode(m.group(1)).decode("utf-8", errors="replace")
            if name == "unavailable":
                return 503, b"", {"Retry-After": "7"}
            if name.startswith("dying"):
                if self.count(b"list/" + name.encode()) == 1:
                    return 200, self.page("list", "java", "1.html"), {}
                return 503, b"", {}
            if name.startswith("flaky"):
                if self.count(raw_path) == 1:
                    return 503, b"", {}
                body = self.page("list", "java", m.group(2).decode() + ".html")
                return 200, body if body is not None else EMPTY_RESULT_PAGE.encode("gbk"), {}
        return None

    def whole_answer(self, raw_path):
        m = LIST_PATH.match(raw_path)
        if m:
            keyword = percent_decode(m.group(1))
            number = m.group(2).decode()
            name = keyword.decode("utf-8", errors="replace")
            if name == "missing":
                return 404, b""
            if name == "slow" and number == "2":
                time.sleep(SLOW_SECONDS)
            if name == "nearblock" and number == "1":
                return 200, self.near_block_page()
            if name == "crafted" and number == "1":
                return 200, self.crafted_page()
            folder = name if re.fullmatch(r"[a-z0-9]+", name) and \
                os.path.isdir(os.path.join(FIXTURES, "list", name)) else "default"
            body = self.page("list", folder, number + ".html")
            return 200, body if body is not None else EMPTY_RESULT_PAGE.encode("gbk")
        m = re.match(rb"^/flaky/([A-Za-z0-9_]+)/([A-Za-z0-9_]+)\.html$", raw_path)
        if m:
            if self.first_time(m.group(1)):
                return 404, b""
            body = self.page("job", m.group(2).decode() + ".html")
            return (200, body) if body is not None else (404, b"")
        m = re.match(rb"^/(job|slow|big|cut)/([A-Za-z0-9_]+)\.html$", raw_path)
        if m:
            kind = m.group(1).decode()
            if kind == "big":
                return 200, self.big_page()
            if kind == "slow":
                time.sleep(SLOW_SECONDS)
            body = self.page("job", m.group(2).decode() + ".html")
            if body is not None:
                return 200, body
        return 404, b""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    site = None

    def do_GET(self):
        self.site.record(self.raw_requestline.rstrip(b"\r\n"))
        raw_path = self.raw_requestline.split(b" ")[1] if b" " in self.raw_requestline else b""
        headers = {}
        unreliable = self.site.unreliable_answer(raw_path)
        if unreliable is not None:
            status, body, headers = unreliable
            send = len(body)
            if status == RESET:
                # The connection ends at once, with a reset and no answer.
                self.close_connection = True
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.connection.close()
                return
        else:
            status, body, send = self.site.answer(raw_path)
        try:
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:send])
            if send < len(body):
                # The connection breaks before the announced body is complete.
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True

    def log_message(self, format, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are expected


def exit_with_parent():
    """Ends the server when the test that started it is gone, even after a crash."""
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--requests", default="")
    parser.add_argument("--cert", default="", help="serve tls/<name>_cert.pem instead of cert.pem")
    args = parser.parse_args()

    Handler.site = Site(args.requests)
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    if args.cert:
        context.load_cert_chain(os.path.join(TLS, args.cert + "_cert.pem"), os.path.join(TLS, args.cert + "_key.pem"))
    else:
        context.load_cert_chain(os.path.join(TLS, "cert.pem"), os.path.join(TLS, "key.pem"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    Handler.site.base = "https://127.0.0.1:%d" % port
    threading.Thread(target=exit_with_parent, daemon=True).start()
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
