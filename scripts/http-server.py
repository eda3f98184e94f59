#!/usr/bin/python3
"""A real HTTP/1.0 server (Python's http.server) for the tests.

    http-server.py ROOT

Serves the files of ROOT on 127.0.0.1 at a free port and prints
"PORT <n>". Below the path "/nolength/" the same files are sent without a
Content-Length, so the end of the connection ends the document.
"""
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if not self.path.startswith("/nolength/"):
            return super().do_GET()
        path = self.translate_path(self.path[len("/nolength"):])
        if not os.path.isfile(path):
            return self.send_error(404, "File not found")
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        with open(path, "rb") as f:
            while True:
                block = f.read(65536)
                if not block:
                    break
                self.wfile.write(block)
        self.close_connection = True


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
