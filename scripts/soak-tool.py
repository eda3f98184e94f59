#!/usr/bin/env python3
"""The pieces of the fleet harness (scripts/soak.sh) that are easier in Python.

    soak-tool.py plan N [--cluster]
        the watchers' addresses: "INDEX PC DEALERS BRANCH VIA" a line
    soak-tool.py insert PLAN SECONDS LOG -- CLIENT...
        the racing inserter: notices at random moments and in bursts, for
        single workstations and for the dealers and branches several watchers
        share, each with a unique number; CLIENT is the mariadb command line
    soak-tool.py proxy LISTEN_PORT TARGET_PORT CONTROL_FILE
        a TCP proxy that passes nothing, and takes no new connection, while
        CONTROL_FILE is there and the deadline in it (seconds since the
        epoch) has not passed
    soak-tool.py wait-poll TRACE_DIR SECONDS [PID SIGNAL]
        returns as soon as a watcher is in the middle of a cycle with notices
        to claim (or after SECONDS), sending PID the signal first; prints the
        moment (epoch ms) and the watcher's trace
    soak-tool.py wait-traces TRACE_DIR COUNT SECONDS
        returns once COUNT traces hold a "cycle" line
    soak-tool.py icon PID SECONDS
        waits until the tray icon of process PID is in the tray
    soak-tool.py probe PID INTERVAL OUT STOP_FILE
        right-clicks the tray icon of PID every INTERVAL seconds and writes
        "<epoch ms> <ms until the menu was mapped>" a line, until STOP_FILE exists
    soak-tool.py boxes PID...
        counts the message boxes of these processes still on the screen
    soak-tool.py haproxy-watch SOCKET OUT STOP_FILE
        writes "<epoch ms> haproxy nodeN STATUS" at each change HAProxy reports
    soak-tool.py verify DIR
        checks the run in DIR and prints its figures and "N passed, M failed"

Everything is on loopback; the tool starts nothing it does not end itself.
"""
import asyncio
import glob
import os
import random
import re
import select
import socket
import subprocess
import sys
import time


def now_ms():
    return int(time.time() * 1000)


# --- the plan --------------------------------------------------------------

def plan(n, cluster):
    """Workstation numbers 101.. ; groups of five share a dealer (the first
    half), every third watcher has one of four branches. On one server the
    first watcher goes through the harness's proxy; on a cluster half go
    through HAProxy (to node 1), a quarter to node 2 and a quarter to node 3
    directly."""
    rows = []
    for i in range(1, n + 1):
        pc = 100 + i
        dealer = 1 + (i - 1) // 5 if i <= (n + 1) // 2 else 0
        branch = 1 + i % 4 if i % 3 == 0 else 0
        if cluster:
            via = {1: "haproxy", 2: "haproxy", 3: "node2", 0: "node3"}[i % 4]
        else:
            via = "proxy" if i == 1 else "server"
        rows.append((i, pc, dealer, branch, via))
    return rows


def read_plan(path):
    rows = []
    with open(path) as f:
        for line in f:
            p = line.split()
            if len(p) == 5:
                rows.append((int(p[0]), int(p[1]), int(p[2]), int(p[3]), p[4]))
    return rows


def addressed(row, prodealer, prostredisko, propc):
    _, pc, dealer, branch, _ = row
    return ((dealer and prodealer == dealer) or (branch and prostredisko == branch)
            or propc == str(pc))


# --- the inserter ------------------------------------------------------------

def insert(plan_path, seconds, log_path, client):
    rows = read_plan(plan_path)
    pcs = [r[1] for r in rows]
    dealers = sorted({r[2] for r in rows if r[2]})
    branches = sorted({r[3] for r in rows if r[3]})
    rng = random.Random(int(os.environ.get("SOAK_SEED", "0")) or None)
    run = time.strftime("%H%M%S")
    seq = 0
    pending = []  # statements not yet known to be in
    end = time.time() + seconds
    log = open(log_path, "a", buffering=1)

    def statement(number, dealer, branch, pc):
        doklad = "SK%s-%05d" % (run, number)
        # Written again after a lost answer: the number says whether it is in.
        return ("insert into oznamky (doklad, ztypdokladu, znazevm, odeslano, zcislopc, "
                "zstredisko, firma, ico, poznamka, prodealer, prostredisko, propc) "
                "select '%s', 23, 'Prikaz', now(), '03', '12', 'Soak s.r.o.', '12345678', "
                "'soak', %d, %d, '%s' from dual where not exists "
                "(select 1 from oznamky where doklad = '%s');" %
                (doklad, dealer, branch, pc, doklad))

    def one():
        nonlocal seq
        seq += 1
        kind = rng.random()
        if kind < 0.2 and dealers:
            return statement(seq, rng.choice(dealers), 0, "")
        if kind < 0.4 and branches:
            return statement(seq, 0, rng.choice(branches), "")
        return statement(seq, 0, 0, str(rng.choice(pcs)))

    def send(batch):
        try:
            r = subprocess.run(client, input="\n".join(batch).encode(), timeout=15,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if r.returncode == 0:
                log.write("%d inserted %d\n" % (now_ms(), len(batch)))
                return True
            log.write("%d failed %s\n" % (now_ms(), r.stderr.decode(errors="replace").strip()))
        except subprocess.TimeoutExpired:
            log.write("%d timed out\n" % now_ms())
        return False

    while time.time() < end:
        time.sleep(min(rng.expovariate(1 / 1.4), max(0.0, end - time.time())))
        if time.time() >= end:
            break
        if rng.random() < 0.08:
            batch = [one() for _ in range(rng.randint(3, 12))]  # a burst
        else:
            batch = [one()]
        pending.extend(batch)
        if send(pending):
            pending = []
    # What the server did not take while it was away goes in now.
    give_up = time.time() + 120
    while pending and time.time() < give_up:
        if send(pending):
            pending = []
            break
        time.sleep(1)
    log.write("%d end %d notices%s\n" % (now_ms(), seq, " (%d not written)" % len(pending)
                                           if pending else ""))
    return 0 if not pending else 1


# --- the proxy that drops ------------------------------------------------------

def proxy(listen_port, target_port, control):
    def dropping():
        try:
            with open(control) as f:
                return time.time() < float(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            return False

    async def until_passing():
        while dropping():
            await asyncio.sleep(0.05)

    async def pump(reader, writer):
        try:
            while True:
                await until_passing()
                data = await reader.read(65536)
                if not data:
                    break
                await until_passing()
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            writer.close()

    async def handle(cr, cw):
        await until_passing()
        try:
            ur, uw = await asyncio.open_connection("127.0.0.1", target_port)
        except OSError:
            cw.close()
            return
        await asyncio.gather(pump(cr, uw), pump(ur, cw))

    async def main():
        # Nothing is taken off the listen queue while dropping, and the queue
        # is short: a connection tried meanwhile stays at its first packet,
        # as behind a network that loses them.
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", listen_port))
        listener.listen(1)
        listener.setblocking(False)
        loop = asyncio.get_running_loop()
        while True:
            await until_passing()
            conn, _ = await loop.sock_accept(listener)
            reader, writer = await asyncio.open_connection(sock=conn)
            asyncio.ensure_future(handle(reader, writer))

    asyncio.run(main())


# --- traces ------------------------------------------------------------------

def read_trace(path):
    events = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                ms, _, text = line.rstrip("\n").partition(" ")
                if ms.isdigit():
                    events.append((int(ms), text))
    except OSError:
        pass
    return events


def wait_poll(trace_dir, seconds, pid=0, sig=0):
    """Mid-poll: a "cycle N" line written a moment ago means that watcher is
    claiming N notices now. Several notices (a burst for a shared dealer or
    branch) keep it, and its rivals, at their claims longest; after half the
    time one notice will do. With PID, sends it SIG at that moment, before
    anything else."""
    sizes = {}
    for p in glob.glob(os.path.join(trace_dir, "*.trace")):
        sizes[p] = os.path.getsize(p)
    start = time.time()
    end = start + seconds
    cycle = re.compile(r"^\d+ cycle (\d+) session", re.M)
    while time.time() < end:
        want = 3 if time.time() < start + seconds / 2 else 1
        for p in glob.glob(os.path.join(trace_dir, "*.trace")):
            size = os.path.getsize(p)
            old = sizes.get(p, 0)
            if size > old:
                with open(p, "rb") as f:
                    f.seek(old)
                    new = f.read(size - old).decode(errors="replace")
                sizes[p] = size
                if any(int(m) >= want for m in cycle.findall(new)):
                    if pid:
                        os.kill(pid, sig)
                    print(now_ms(), os.path.basename(p))
                    return 0
        time.sleep(0.001)
    if pid:
        os.kill(pid, sig)
    print(now_ms(), "none")
    return 0


def wait_traces(trace_dir, count, seconds):
    end = time.time() + seconds
    while time.time() < end:
        ready = 0
        for p in glob.glob(os.path.join(trace_dir, "*.trace")):
            if any(t.startswith("cycle ") for _, t in read_trace(p)):
                ready += 1
        if ready >= count:
            return 0
        time.sleep(0.5)
    print("only %d of %d watchers polled" % (ready, count), file=sys.stderr)
    return 1


# --- the display ---------------------------------------------------------------

def x_display():
    from Xlib import display
    return display.Display()


def windows_of(d, pid):
    from Xlib import X
    pid_atom = d.intern_atom("_NET_WM_PID")
    found = []
    stack = [d.screen().root]
    while stack:
        w = stack.pop()
        try:
            children = w.query_tree().children
        except Exception:
            continue
        for c in children:
            stack.append(c)
            try:
                p = c.get_full_property(pid_atom, X.AnyPropertyType)
            except Exception:
                continue
            if p and p.value and int(p.value[0]) == pid:
                found.append(c)
    return found


def icon_place(d, pid):
    """Centre of the process's window embedded in the tray (a small window
    whose parent is not the root)."""
    from Xlib import X
    root = d.screen().root
    for w in windows_of(d, pid):
        try:
            attrs = w.get_attributes()
            geo = w.get_geometry()
            parent = w.query_tree().parent
        except Exception:
            continue
        if attrs.map_state != X.IsViewable or parent == root:
            continue
        if geo.width > 128 or geo.height > 128:
            continue
        pos = root.translate_coords(w, 0, 0)
        x, y = pos.x + geo.width // 2, pos.y + geo.height // 2
        screen = d.screen()
        if not (0 <= x < screen.width_in_pixels and 0 <= y < screen.height_in_pixels):
            print("the tray icon of process %d is off the screen at %d,%d" % (pid, x, y),
                  file=sys.stderr)
            return None
        return x, y
    return None


def wait_icon(pid, seconds):
    d = x_display()
    end = time.time() + seconds
    while time.time() < end:
        if icon_place(d, pid):
            return 0
        time.sleep(0.2)
    print("no tray icon of process %d" % pid, file=sys.stderr)
    return 1


def probe(pid, interval, out_path, stop_file):
    from Xlib import X
    from Xlib.ext import xtest
    d = x_display()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    pid_atom = d.intern_atom("_NET_WM_PID")
    rest = (640, 300)  # away from the tray, the alerts and the boxes
    out = open(out_path, "a", buffering=1)

    def pid_of(w):
        try:
            p = w.get_full_property(pid_atom, X.AnyPropertyType)
            return int(p.value[0]) if p and p.value else None
        except Exception:
            return None

    click = [0, 0]

    def is_menu(w):
        # The menu opens at the pointer; the watcher's alert, which may come
        # up meanwhile, is in the far corner.
        try:
            g = w.get_geometry()
            pos = root.translate_coords(w, 0, 0)
        except Exception:
            return False
        dx = max(pos.x - click[0], 0, click[0] - (pos.x + g.width))
        dy = max(pos.y - click[1], 0, click[1] - (pos.y + g.height))
        return dx <= 40 and dy <= 40

    def wait_event(kind, deadline, window=None):
        # The menu's window is made for each opening and destroyed after it:
        # a map is known by the process, an unmap by the window mapped.
        while True:
            while d.pending_events():
                e = d.next_event()
                if e.type != kind:
                    continue
                if window:
                    if e.window.id == window.id:
                        return e.window
                elif pid_of(e.window) == pid and is_menu(e.window):
                    return e.window
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([d.fileno()], [], [], left)

    def drain():
        while d.pending_events():
            d.next_event()

    while not os.path.exists(stop_file):
        started = time.monotonic()
        place = icon_place(d, pid)
        if place:
            drain()
            click[:] = place
            xtest.fake_input(d, X.MotionNotify, x=place[0], y=place[1])
            d.sync()
            sent_ms = now_ms()
            t0 = time.monotonic()
            xtest.fake_input(d, X.ButtonPress, 3)
            d.sync()
            menu = wait_event(X.MapNotify, t0 + 30)
            latency = (time.monotonic() - t0) * 1000
            time.sleep(0.1)
            xtest.fake_input(d, X.ButtonRelease, 3)
            d.sync()
            if menu is None:
                out.write("%d timeout %.1f\n" % (sent_ms, latency))
            else:
                out.write("%d %.1f\n" % (sent_ms, latency))
                time.sleep(0.1)
                # closed with a left click beside it, as a hand does
                xtest.fake_input(d, X.MotionNotify, x=rest[0], y=rest[1])
                xtest.fake_input(d, X.ButtonPress, 1)
                xtest.fake_input(d, X.ButtonRelease, 1)
                d.sync()
                if wait_event(X.UnmapNotify, time.monotonic() + 10, menu) is None:
                    out.write("%d not closed\n" % now_ms())
            xtest.fake_input(d, X.MotionNotify, x=rest[0], y=rest[1])
            d.sync()
        left = interval - (time.monotonic() - started)
        if left > 0:
            time.sleep(left)
    return 0


def boxes(pids):
    """Message boxes (caption "oznamky") of these processes on the screen."""
    from Xlib import X
    d = x_display()
    count = 0
    for pid in pids:
        for w in windows_of(d, pid):
            try:
                if w.get_attributes().map_state != X.IsViewable:
                    continue
                name = w.get_wm_name()
            except Exception:
                continue
            if name == "oznamky":
                count += 1
    print(count)
    return 0


def haproxy_watch(sock_path, out_path, stop_file):
    out = open(out_path, "a", buffering=1)
    last = {}
    while not os.path.exists(stop_file):
        try:
            s = socket.socket(socket.AF_UNIX)
            s.settimeout(2)
            s.connect(sock_path)
            s.sendall(b"show stat\n")
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
            s.close()
            for line in data.decode().splitlines():
                f = line.split(",")
                if len(f) > 17 and f[0] == "mariadb" and f[1].startswith("node"):
                    status = f[17].split()[0]
                    if last.get(f[1]) != status:
                        last[f[1]] = status
                        out.write("%d haproxy %s %s\n" % (now_ms(), f[1], status))
        except OSError:
            pass
        time.sleep(0.2)
    return 0


# --- verification --------------------------------------------------------------

def percentile(values, p):
    if not values:
        return None
    v = sorted(values)
    k = max(0, min(len(v) - 1, int(round(p / 100.0 * len(v) + 0.5)) - 1))
    return v[k]


def read_tsv(path):
    rows = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                rows.append(line.rstrip("\n").split("\t"))
    except OSError:
        pass
    return rows


def read_settings(path):
    s = {}
    with open(path) as f:
        for line in f:
            k, _, v = line.strip().partition("=")
            if k:
                s[k] = v
    return s


def verify(run_dir):
    s = read_settings(os.path.join(run_dir, "settings"))
    period_ms = int(s["period"]) * 1000
    cluster = s.get("cluster") == "1"
    fault = s.get("fault", "none")
    rows = read_plan(os.path.join(run_dir, "plan"))
    by_index = {r[0]: r for r in rows}
    by_user = {"ws%d" % r[1]: r[0] for r in rows}
    results = []

    def check(name, ok, detail=""):
        results.append(ok)
        print("%-4s %s%s" % ("ok" if ok else "FAIL", name, (": " + detail) if detail else ""))

    # server side: the notices and the claims the trigger recorded
    notices = {}
    for f in read_tsv(os.path.join(run_dir, "notices.tsv")):
        if len(f) >= 6:
            notices[int(f[0])] = {"doklad": f[1], "prodealer": int(f[2]),
                                  "prostredisko": int(f[3]), "propc": f[4],
                                  "avizovano": None if f[5] == "NULL" else f[5]}
    claims = {}
    for f in read_tsv(os.path.join(run_dir, "claims.tsv")):
        if len(f) >= 4:
            user = f[2].split("@")[0]
            claims.setdefault(int(f[0]), []).append((by_user.get(user), int(f[1]), f[3]))

    # the watchers' traces
    traces = {}
    for r in rows:
        traces[r[0]] = read_trace(os.path.join(run_dir, "traces", "%03d.trace" % r[0]))
    announced = {}  # notice -> [(watcher, ms)]
    won = {}  # notice -> set of watchers whose trace says so
    counts = {"cycle": 0, "away": 0, "failed": 0, "conflict": 0, "lost": 0, "recovered": 0,
              "won": 0}
    boxes_left_open = []
    for w, ev in traces.items():
        last_failed = None
        for ms, text in ev:
            p = text.split()
            if not p:
                continue
            if p[0] == "announce" and len(p) > 1:
                for x in p[1].split(","):
                    announced.setdefault(int(x), []).append((w, ms))
            elif p[0] == "claim" and len(p) >= 3:
                counts[p[2]] = counts.get(p[2], 0) + 1
                if p[2] in ("won", "recovered"):
                    won.setdefault(int(p[1]), set()).add(w)
            elif p[0] in ("cycle", "away", "failed"):
                counts[p[0]] += 1
                if p[0] == "failed":
                    last_failed = ms
                elif p[0] == "cycle":
                    last_failed = None
        if last_failed is not None:
            boxes_left_open.append(w)

    ids = sorted(notices)
    print("notices inserted: %d (%d for a workstation, %d for a dealer, %d for a branch)" % (
        len(ids), sum(1 for i in ids if notices[i]["propc"]),
        sum(1 for i in ids if notices[i]["prodealer"]),
        sum(1 for i in ids if notices[i]["prostredisko"])))
    print("cycles: %d, claims won: %d, lost to another: %d, lock conflicts: %d, recovered: %d, "
          "connects failed (away): %d, cycles failed: %d" % (
              counts["cycle"], counts["won"], counts["lost"], counts["conflict"],
              counts["recovered"], counts["away"], counts["failed"]))

    check("notices were inserted", len(ids) > 0, "%d" % len(ids))
    unclaimed = [i for i in ids if notices[i]["avizovano"] is None]
    check("every notice claimed", not unclaimed,
          "%d unclaimed %s" % (len(unclaimed), unclaimed[:10]) if unclaimed else "")
    twice = [i for i in ids if len(claims.get(i, [])) > 1]
    unrecorded = [i for i in ids if notices[i]["avizovano"] and not claims.get(i)]
    check("every notice claimed exactly once (server side)", not twice and not unrecorded,
          "%d claimed more than once %s, %d stamped without a recorded claim" % (
              len(twice), twice[:10], len(unrecorded)) if twice or unrecorded else "")
    stranger = [i for i in ids for (w, _, _) in claims.get(i, [])
                if w is None or not addressed(by_index[w], notices[i]["prodealer"],
                                              notices[i]["prostredisko"], notices[i]["propc"])]
    check("claimed only by a watcher it was addressed to", not stranger,
          "%d %s" % (len(stranger), stranger[:10]) if stranger else "")
    lost = []
    wrong = []
    for i in ids:
        for (w, _, _) in claims.get(i, []):
            by = [a for a in announced.get(i, []) if a[0] == w]
            if not by:
                lost.append(i)
        for (a, _) in announced.get(i, []):
            if a not in [c[0] for c in claims.get(i, [])]:
                wrong.append(i)
    check("every claim announced by the watcher that made it (lost: %d)" % len(lost), not lost,
          "lost %s" % lost[:10] if lost else "")
    doubled = [i for i in ids if len(announced.get(i, [])) > 1]
    check("no notice announced twice (twice: %d)" % len(doubled), not doubled,
          "%s" % doubled[:10] if doubled else "")
    check("announced only by the watcher that claimed it", not wrong,
          "%d %s" % (len(wrong), wrong[:10]) if wrong else "")

    # boxes: every box of the poll closes itself with the next good cycle
    check("every error box closed by the next good cycle (boxes shown: %d)" % counts["failed"],
          not boxes_left_open, "still open on watchers %s" % boxes_left_open
          if boxes_left_open else "")
    try:
        with open(os.path.join(run_dir, "boxes-at-end")) as f:
            on_screen = int(f.read().strip() or "0")
    except (OSError, ValueError):
        on_screen = -1
    check("no message box on the screen at the end", on_screen == 0, "%d" % on_screen)
    try:
        with open(os.path.join(run_dir, "alive-at-end")) as f:
            alive = int(f.read().strip() or "0")
    except (OSError, ValueError):
        alive = -1
    check("every watcher still running at the end", alive == len(rows),
          "%d of %d" % (alive, len(rows)))

    # the run's own events: the fault and when the server came back
    events = []
    for line in open(os.path.join(run_dir, "events")):
        ms, _, text = line.strip().partition(" ")
        if ms.isdigit():
            events.append((int(ms), text))
    insert_window = [ms for ms, t in events if t in ("inserts-start", "inserts-end")]
    if len(insert_window) == 2:
        gaps = []
        for w, ev in traces.items():
            cyc = [ms for ms, t in ev if t.startswith("cycle ")
                   and insert_window[0] <= ms <= insert_window[1]]
            gaps += [b - a for a, b in zip(cyc, cyc[1:])]
        if gaps:
            print("gap between a watcher's cycles during the inserts: median %.1f s, p99 %.1f s, "
                  "max %.1f s" % (percentile(gaps, 50) / 1000, percentile(gaps, 99) / 1000,
                                  max(gaps) / 1000))
    fault_start = next((ms for ms, t in events if t.startswith("fault-start")), None)
    back = next((ms for ms, t in events if t.startswith("server-back")), None)
    fault_end = next((ms for ms, t in events if t.startswith("fault-end")), None)
    fault_window = None
    if fault != "none":
        check("fault injected (%s)" % fault, fault_start is not None and back is not None)
        for ms, t in events:
            if t.startswith("fault") or t.startswith("server") or t.startswith("node"):
                print("  %+8.1f s  %s" % ((ms - fault_start) / 1000 if fault_start else 0, t))
        if fault_start is not None and back is not None:
            fault_window = (fault_start, back + 2 * period_ms)
            # the moment each watcher's own server was back
            ref = {}
            haproxy_down = None
            for ms, t in events:
                m = re.match(r"haproxy node(\d) (DOWN|MAINT)", t)
                if m and ms >= fault_start and int(m.group(1)) == int(s.get("fault_node", "0")):
                    haproxy_down = ms if haproxy_down is None else haproxy_down
            for r in rows:
                via = r[4]
                if not cluster:
                    ref[r[0]] = back
                elif via == "node%s" % s.get("fault_node"):
                    ref[r[0]] = back
                elif via == "haproxy" and s.get("fault_node") == "1":
                    ref[r[0]] = haproxy_down if fault == "partition" and haproxy_down else \
                        (fault_start if fault == "kill-node" else back)
                else:
                    ref[r[0]] = fault_start
            late = []
            delays = []
            affected = 0
            for w, ev in traces.items():
                hit = [ms for ms, t in ev if (t.startswith("away") or t.startswith("failed"))
                       and ms >= fault_start]
                if not hit:
                    continue
                affected += 1
                start_from = ref[w]
                later = [ms for ms in hit if ms > start_from]
                # The harness notes the server back only once its own client
                # got in: a cycle up to a second before that is already one
                # against the server back.
                first = next((ms for ms, t in ev if t.startswith("cycle ")
                              and ms >= start_from - 1000), None)
                if first is None:
                    late.append((w, None))
                    continue
                delay = max(0, first - start_from)
                delays.append(delay)
                if delay > 2 * period_ms:
                    late.append((w, delay / 1000, len(later)))
            if delays:
                print("watchers that met the fault: %d; first cycle after their server was back:"
                      " median %.1f s, max %.1f s (limit %.1f s)" % (
                          affected, percentile(delays, 50) / 1000, max(delays) / 1000,
                          2 * period_ms / 1000))
            check("every watcher polling again within 2 periods of its server coming back",
                  not late and affected > 0,
                  "late: %s" % late[:10] if late else ("no watcher met the fault"
                                                       if affected == 0 else ""))

    # the tray menu of one watcher, opened again and again
    samples = []
    timeouts = []
    for line in open(os.path.join(run_dir, "probe.txt")) if os.path.exists(
            os.path.join(run_dir, "probe.txt")) else []:
        p = line.split()
        if len(p) == 2 and p[0].isdigit():
            samples.append((int(p[0]), float(p[1])))
        elif len(p) == 3 and p[1] == "timeout":
            timeouts.append(int(p[0]))
            samples.append((int(p[0]), float(p[2])))
    if fault_window:
        during = [v for ms, v in samples if fault_window[0] <= ms <= fault_window[1]]
        calm = [v for ms, v in samples if not fault_window[0] <= ms <= fault_window[1]]
    else:
        during, calm = [], [v for _, v in samples]
    for name, vals in (("during the fault", during), ("outside the fault", calm)):
        if vals:
            print("tray menu of watcher %s %s: %d openings, median %.0f ms, p99 %.0f ms, "
                  "max %.0f ms" % (s.get("probe", "1"), name, len(vals), percentile(vals, 50),
                                   percentile(vals, 99), max(vals)))
    measured = during if fault_window else calm
    p99 = percentile(measured, 99)
    check("tray menu opens within 200 ms (p99%s)" % (" during the fault" if fault_window else ""),
          p99 is not None and p99 < 200 and not timeouts,
          "p99 %s ms, %d openings, %d never opened" % (
              "%.0f" % p99 if p99 is not None else "-", len(measured), len(timeouts)))

    if os.path.exists(os.path.join(run_dir, "cpu")):
        for line in open(os.path.join(run_dir, "cpu")):
            print(line.rstrip())

    # a cluster: every node holds the same
    if cluster:
        states = {}
        for n in (1, 2, 3):
            p = os.path.join(run_dir, "node%d.state" % n)
            states[n] = open(p).read().strip() if os.path.exists(p) else ""
            print("node%d: %s" % (n, states[n].replace("\n", ", ")))
        check("every node holds the same notices (rows, checksum) and claims",
              all(states[n] and states[n] == states[1] for n in (2, 3)))

    passed = sum(1 for r in results if r)
    failed = len(results) - passed
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    cmd, args = argv[1], argv[2:]
    if cmd == "plan":
        for r in plan(int(args[0]), "--cluster" in args):
            print("%d %d %d %d %s" % r)
        return 0
    if cmd == "insert":
        sep = args.index("--")
        return insert(args[0], float(args[1]), args[2], args[sep + 1:])
    if cmd == "proxy":
        proxy(int(args[0]), int(args[1]), args[2])
        return 0
    if cmd == "wait-poll":
        return wait_poll(args[0], float(args[1]), *(int(a) for a in args[2:4]))
    if cmd == "wait-traces":
        return wait_traces(args[0], int(args[1]), float(args[2]))
    if cmd == "icon":
        return wait_icon(int(args[0]), float(args[1]))
    if cmd == "probe":
        return probe(int(args[0]), float(args[1]), args[2], args[3])
    if cmd == "boxes":
        return boxes([int(a) for a in args])
    if cmd == "haproxy-watch":
        return haproxy_watch(args[0], args[1], args[2])
    if cmd == "verify":
        return verify(args[0])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
