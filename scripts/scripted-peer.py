#!/usr/bin/python3
"""A loopback peer that plays a script of server replies and checks the
client's lines, for the replies a real server will not give on demand.

    scripted-peer.py SCRIPT

It listens on 127.0.0.1 at a free port, prints "PORT <n>" and plays SCRIPT,
one step per line ("#" starts a comment line):

    accept                 wait for the next connection on the port
    send TEXT              TEXT + CR LF
    sendraw TEXT           TEXT as it is (escapes \\r \\n \\t \\\\ \\xHH)
    expect TEXT            the client's next line (without CR LF) is TEXT
    expectmatch REGEX      the client's next line matches REGEX
    sleep SECONDS
    wait-go                wait until the test says "go" on standard input
    close                  close the connection
    waitclose              read until the client closes the connection
    expectclose            the client closes the connection without sending
    data-listen [ADDRESS]  open a listener for a passive data connection
                           (on 127.0.0.1 unless ADDRESS is given)
    data-accept            take the client's data connection
    expect-port [a,b,c,d]  the next line is "PORT a,b,c,d,p1,p2" (with the given
                           address when one is given); remember it
    data-connect           connect to the address of the last PORT line
    intruder-connect ADDRESS
                           connect from ADDRESS (another loopback address such
                           as 127.0.0.2) to the address of the last PORT line,
                           send a few bytes and expect the client to drop the
                           connection
    data-send TEXT         TEXT (escapes as sendraw) on the data connection
    data-bytes N           N bytes of the pattern file-byte(i) = i % 251
    data-trickle N K S     K blocks of N pattern bytes, S seconds apart
    data-close             close the data connection

In TEXT, ${PORT} is the peer's port, ${PASV} the "h1,h2,h3,h4,p1,p2" of
the data listener and ${PASVPORT} its "p1,p2" alone. A mismatch or a time-out prints "FAIL: ..." on stderr
and ends with status 1; a finished script ends with status 0.
"""
import re
import socket
import sys
import time

TIMEOUT = 30


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def pattern(start, n):
    return bytes((start + i) % 251 for i in range(n))


class Peer:
    def __init__(self, lines):
        self.lines = lines
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.listener.settimeout(TIMEOUT)
        self.port = self.listener.getsockname()[1]
        self.conn = None
        self.buffer = b""
        self.data_listener = None
        self.data = None
        self.data_sent = 0
        self.port_address = None
        self.vars = {"PORT": str(self.port), "PASV": "", "PASVPORT": ""}

    def subst(self, text):
        return re.sub(r"\$\{(\w+)\}", lambda m: self.vars.get(m.group(1), ""), text)

    def read_line(self):
        while b"\n" not in self.buffer:
            chunk = self.conn.recv(65536)
            if not chunk:
                raise AssertionError("connection closed while a line was expected")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.rstrip(b"\r").decode("latin-1")

    def send_data(self, payload):
        self.data.sendall(payload)
        self.data_sent += len(payload)

    def step(self, op, arg):
        if op == "accept":
            self.conn, _ = self.listener.accept()
            self.conn.settimeout(TIMEOUT)
            self.buffer = b""
        elif op == "send":
            self.conn.sendall(self.subst(arg).encode("latin-1") + b"\r\n")
        elif op == "sendraw":
            self.conn.sendall(unescape(self.subst(arg)))
        elif op == "expect":
            got = self.read_line()
            want = self.subst(arg)
            if got != want:
                raise AssertionError("expected %r, got %r" % (want, got))
        elif op == "expectmatch":
            got = self.read_line()
            if not re.fullmatch(self.subst(arg), got):
                raise AssertionError("expected a match of %r, got %r" % (arg, got))
        elif op == "sleep":
            time.sleep(float(arg))
        elif op == "wait-go":
            if sys.stdin.readline().strip() != "go":
                raise AssertionError("the test ended before it said go")
        elif op == "close":
            self.conn.close()
            self.conn = None
        elif op == "waitclose":
            while self.conn.recv(65536):
                pass
            self.conn.close()
            self.conn = None
        elif op == "expectclose":
            rest = self.buffer
            while True:
                chunk = self.conn.recv(65536)
                if not chunk:
                    break
                rest += chunk
            self.conn.close()
            self.conn = None
            if rest:
                raise AssertionError("expected the connection to close, got %r" % rest)
        elif op == "data-listen":
            address = arg or "127.0.0.1"
            self.data_listener = socket.socket()
            self.data_listener.bind((address, 0))
            self.data_listener.listen(1)
            self.data_listener.settimeout(TIMEOUT)
            p = self.data_listener.getsockname()[1]
            self.vars["PASVPORT"] = "%d,%d" % (p >> 8, p & 255)
            self.vars["PASV"] = "%s,%s" % (address.replace(".", ","), self.vars["PASVPORT"])
        elif op == "data-accept":
            self.data, _ = self.data_listener.accept()
            self.data_sent = 0
        elif op == "expect-port":
            got = self.read_line()
            m = re.fullmatch(r"PORT (\d+),(\d+),(\d+),(\d+),(\d+),(\d+)", got)
            if not m:
                raise AssertionError("expected a PORT line, got %r" % got)
            n = [int(x) for x in m.groups()]
            if arg and ",".join(m.groups()[:4]) != arg:
                raise AssertionError("expected PORT to %s, got %r" % (arg, got))
            self.port_address = ("%d.%d.%d.%d" % tuple(n[:4]), n[4] * 256 + n[5])
        elif op == "data-connect":
            self.data = socket.create_connection(self.port_address, timeout=TIMEOUT)
            self.data_sent = 0
        elif op == "intruder-connect":
            intruder = socket.create_connection(self.port_address, timeout=TIMEOUT,
                                                source_address=(arg, 0))
            try:
                intruder.sendall(b"not from the server\r\n")
                while True:
                    try:
                        if not intruder.recv(65536):
                            break
                    except ConnectionResetError:
                        break
            finally:
                intruder.close()
        elif op == "data-send":
            self.send_data(unescape(self.subst(arg)))
        elif op == "data-bytes":
            self.send_data(pattern(self.data_sent, int(arg)))
        elif op == "data-trickle":
            n, k, s = arg.split()
            for i in range(int(k)):
                if i:
                    time.sleep(float(s))
                self.send_data(pattern(self.data_sent, int(n)))
        elif op == "data-close":
            self.data.close()
            self.data = None
        else:
            raise AssertionError("unknown step %r" % op)

    def run(self):
        print("PORT %d" % self.port, flush=True)
        for number, line in self.lines:
            op, _, arg = line.partition(" ")
            try:
                self.step(op, arg)
            except (AssertionError, OSError) as e:
                sys.stderr.write("FAIL: script line %d (%s): %s\n" % (number, line, e))
                return 1
        return 0


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = [(i + 1, l.rstrip("\r\n")) for i, l in enumerate(f)]
    lines = [(i, l) for i, l in lines if l.strip() and not l.lstrip().startswith("#")]
    sys.exit(Peer(lines).run())


if __name__ == "__main__":
    main()
