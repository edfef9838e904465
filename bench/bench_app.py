#!/usr/bin/env python3
"""The built uploader itself, timed against plain curl + mv.

Starts the program from the build (headless, and with its window on the offscreen platform) in a
private home whose settings point it at a local sink on 127.0.0.1, copies a batch of photos into
its upload folder and times them until the last one is in the done folder. The same batch is then
sent by `curl -F` + `mv`, one file after another and four at a time (`xargs -P4`), against the
same sink. The sink is a single-threaded epoll server in a process of its own that reads each
request whole and answers OK at once, so it is never what limits a run.

Figures, per batch and per sender:
  wall        from the start of the copy into the upload folder to the last file in done
  first POST  from the start of the copy to the first request's headers at the sink
  CPU/photo   the program's user + system CPU from the copy to the end, over the photos (also
              by thread: the main thread, the others by name)
  RSS         the program's peak resident size (VmHWM)

Usage: bench/bench_app.py [--build DIR] [--repeat N] [--smoke] [--only headless|window]
                          [--batch 3mb|100kb] [--backlog N] [--no-peers] [--perf-record FILE]
       bench/bench_app.py [--build DIR] --start-backlog N [--only headless|window] [--repeat N]
                          [--perf-record FILE]
       bench/bench_app.py [--build DIR] --take-in N [--only headless|window]
       bench/bench_app.py [--build DIR] --idle-halves N [--idle-seconds S] [--idle-after S]
       bench/bench_app.py [--build DIR] --paused-idle N [--peer-build DIR] [--only headless|window]
                          [--repeat N] [--idle-seconds S]
--smoke sends two small batches once (seconds); CI runs that. The load average is printed with
every run: on a shared machine, read CPU per photo rather than wall time.
--backlog N: the upload folder holds N movie thumbnails waiting for their movies (never sent)
before the program starts, so the batch goes through a list of N more rows.
--take-in N: a paused program whose upload folder holds N photos takes in 200 new ones: its CPU
over the 8 s after the copy, less its CPU over the 8 s before it.
--paused-idle N: a paused program whose upload folder holds N photos, once its start has gone
quiet: its share of one core over --idle-seconds; with --peer-build the two builds run in turn.
"""
import argparse
import json
import os
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

OK_BODY = b"<response><status>OK</status><message>Saved</message><host>bench</host></response>"
ACCOUNT_BODY = b"<response><event>Bench sink</event></response>"


# ---- the sink ---------------------------------------------------------------------------------

def sink_main(port_fd: int) -> None:
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(256)
    srv.setblocking(False)
    os.write(port_fd, f"{srv.getsockname()[1]}\n".encode())
    os.close(port_fd)
    sel = selectors.DefaultSelector()
    sel.register(srv, selectors.EVENT_READ, None)
    out = sys.stdout

    class Conn:
        __slots__ = ("head", "need", "method")

        def __init__(self):
            self.head = bytearray()
            self.need = -1
            self.method = b""

    def answer(sock, body, post):
        resp = (b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: "
                + str(len(body)).encode() + b"\r\n\r\n" + body)
        try:
            sock.setblocking(True)
            sock.sendall(resp)
        except OSError:
            pass
        sel.unregister(sock)
        sock.close()
        if post:
            out.write(f"ANSWER {time.time():.6f}\n")
            out.flush()

    buf = bytearray(1 << 20)
    view = memoryview(buf)
    while True:
        for key, _ in sel.select():
            if key.data is None:
                while True:
                    try:
                        c, _ = srv.accept()
                    except BlockingIOError:
                        break
                    c.setblocking(False)
                    sel.register(c, selectors.EVENT_READ, Conn())
                continue
            sock, st = key.fileobj, key.data
            try:
                n = sock.recv_into(buf)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                n = 0
            if n == 0:
                sel.unregister(sock)
                sock.close()
                continue
            pos = 0
            if st.need < 0:
                st.head += view[:n]
                end = st.head.find(b"\r\n\r\n")
                if end < 0:
                    continue
                head = bytes(st.head[:end]).decode("latin-1").split("\r\n")
                st.method = head[0].split(" ")[0].encode()
                length = 0
                expect = False
                for line in head[1:]:
                    name, _, value = line.partition(":")
                    name = name.strip().lower()
                    if name == "content-length":
                        length = int(value.strip())
                    elif name == "expect" and "100-continue" in value.lower():
                        expect = True
                if st.method == b"POST":
                    out.write(f"POST {time.time():.6f}\n")
                    out.flush()
                if expect:
                    sock.setblocking(True)
                    sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
                    sock.setblocking(False)
                have = len(st.head) - (end + 4)
                st.head = bytearray()
                st.need = length - have
            else:
                st.need -= n
            if st.need <= 0:
                answer(sock, OK_BODY if st.method == b"POST" else ACCOUNT_BODY, st.method == b"POST")


class Sink:
    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--sink", str(w)],
                                     stdout=subprocess.PIPE, pass_fds=(w,), text=True, bufsize=1)
        os.close(w)
        with os.fdopen(r) as f:
            self.port = int(f.readline())
        self.posts = []
        self.answers = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("POST "):
                with self.lock:
                    self.posts.append(float(line[5:]))
            elif line.startswith("ANSWER "):
                with self.lock:
                    self.answers.append(float(line[7:]))

    def first_post_after(self, t0):
        with self.lock:
            later = [t for t in self.posts if t >= t0]
        return min(later) if later else None

    def send_span_after(self, t0, t1):
        """From the first POST's headers to the last answer, of the requests that began after t0
        and were answered by t1."""
        with self.lock:
            posts = [t for t in self.posts if t0 <= t <= t1]
            answers = [t for t in self.answers if t0 <= t <= t1]
        return (max(answers) - min(posts)) if posts and answers else None

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


# ---- the batch ----------------------------------------------------------------------------------

def make_batch(folder, count, size):
    os.makedirs(folder, exist_ok=True)
    block = os.urandom(min(size, 1 << 20))
    names = []
    for i in range(count):
        name = f"BENCH{i // 1000:02d}_{i:05d}.jpg"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"\xff\xd8\xff\xe0" + i.to_bytes(4, "big"))
            left = size - 8
            while left > 0:
                f.write(block[:left])
                left -= len(block[:left])
        names.append(name)
    return names


def fill_backlog(up, count, kind="thumbnails"):
    """`count` files waiting in the upload folder, 1,000 to a subfolder: movie thumbnails that wait
    for their movies (never sent), or photos (sent unless the program is paused)."""
    for d in range(0, count, 1000):
        sub = os.path.join(up, f"card{d // 1000:03d}")
        os.makedirs(sub, exist_ok=True)
        for i in range(d, min(d + 1000, count)):
            name = f"CLIP{i:06d}.mp4.jpg" if kind == "thumbnails" else f"WAIT{i:06d}.jpg"
            with open(os.path.join(sub, name), "wb") as f:
                f.write(b"\xff\xd8\xff\xe0" + i.to_bytes(4, "big"))


def wait_quiet(pid, timeout=60, window=1.0, share=0.3):
    """Until the program spends under `share` of a core over `window` seconds: its start (the
    first listing of a large folder) is over. Waiting halves keep costing a little after it."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        c0 = proc_cpu(pid)
        time.sleep(window)
        if proc_cpu(pid) - c0 < share * window:
            return True
    return False


def copy_in(src, dst, names):
    # One cp, as a person would copy a card's folder in.
    subprocess.run(["cp", "--"] + [os.path.join(src, n) for n in names] + [dst + "/"], check=True)


def wait_for_files(folder, count, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            n = sum(1 for e in os.scandir(folder) if e.name.endswith(".jpg"))
        except FileNotFoundError:
            n = 0
        if n >= count:
            return time.time()
        time.sleep(0.005)
    return None


def read_task(folder):
    """A process's or thread's name and the fields of its stat line after the name
    (folder: /proc/PID or /proc/PID/task/TID)."""
    with open(f"{folder}/comm") as f:
        comm = f.read().strip()
    with open(f"{folder}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return comm, fields


def cpu_seconds(fields):
    """User + system CPU of a stat line's fields (from read_task)."""
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def proc_cpu(pid):
    return cpu_seconds(read_task(f"/proc/{pid}")[1])


def thread_cpu(pid):
    """CPU seconds per kind of thread: the main thread, and the others by their names."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            comm, fields = read_task(f"/proc/{pid}/task/{tid}")
        except OSError:
            continue
        key = "main" if int(tid) == pid else comm
        out[key] = out.get(key, 0.0) + cpu_seconds(fields)
    return out


def proc_hwm_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def private_home(root):
    env = dict(os.environ)
    for sub in ("home", "config", "data", "cache", "state", "runtime"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    os.chmod(os.path.join(root, "runtime"), 0o700)
    env.update(HOME=root + "/home", XDG_CONFIG_HOME=root + "/config", XDG_DATA_HOME=root + "/data",
               XDG_CACHE_HOME=root + "/cache", XDG_STATE_HOME=root + "/state",
               XDG_RUNTIME_DIR=root + "/runtime")
    for key in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(key, None)
    return env


def write_settings(root, up, done, port, running=True):
    folder = os.path.join(root, "config", "VellHttpUploader")
    os.makedirs(folder, exist_ok=True)
    p = "prefUploadSet_qn7_"
    settings = {
        p + "ForUploadFolder": up, p + "DoneFolder": done, p + "IsRunning": running,
        p + "BaseURL": f"http://127.0.0.1:{port}/", p + "ShowThumbnails": True,
        "network.captiveHost": "127.0.0.1", "network.httpsHost": "127.0.0.1",
        "network.directIP": "127.0.0.1", "network.dnsHost": "127.0.0.1",
        "network.captivePort": port, "network.httpsPort": port, "network.directPort": port,
    }
    with open(os.path.join(folder, "settings.json"), "w") as f:
        json.dump(settings, f)


def run_program(binary, mode, sink, names, src, timeout, perf_record=None, backlog=0):
    root = tempfile.mkdtemp(prefix="vell-bench-")
    try:
        up, done = os.path.join(root, "forUpload"), os.path.join(root, "doneUpload")
        os.makedirs(up)
        os.makedirs(done)
        if backlog:
            fill_backlog(up, backlog)
        env = private_home(root)
        if mode == "window":
            env["QT_QPA_PLATFORM"] = "offscreen"
        write_settings(root, up, done, sink.port)
        cmd = [binary]
        if perf_record:
            # BENCH_PERF_CALLGRAPH=dwarf gives whole stacks (the program has no frame pointers);
            # BENCH_PERF_FREQ=300 keeps that file small.
            cmd = (["perf", "record", "--call-graph", os.environ.get("BENCH_PERF_CALLGRAPH", "fp"), "-o", perf_record]
                   + (["-F", os.environ["BENCH_PERF_FREQ"]] if os.environ.get("BENCH_PERF_FREQ") else [])
                   + (["-e", os.environ["BENCH_PERF_EVENTS"]] if os.environ.get("BENCH_PERF_EVENTS") else [])
                   + ["--"] + cmd)
        wrap = ["dbus-run-session", "--"] if shutil.which("dbus-run-session") else []
        proc = subprocess.Popen(wrap + cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        pid = find_program_pid(proc.pid, os.path.basename(binary))
        # Settled: the program has listed its folder and gone quiet.
        time.sleep(1.5)
        if backlog:
            wait_quiet(pid)
        cpu0 = proc_cpu(pid)
        th0 = thread_cpu(pid)
        t0 = time.time()
        copy_in(src, up, names)
        t_end = wait_for_files(done, len(names), timeout)
        span = sink.send_span_after(t0, time.time() + 0.1)
        cpu1 = proc_cpu(pid)
        th1 = thread_cpu(pid)
        hwm = proc_hwm_kb(pid)
        first = sink.first_post_after(t0)
        stop_program(proc)
        if t_end is None:
            return {"error": "timed out"}
        return {"wall_s": t_end - t0, "first_post_s": (first - t0) if first else None, "send_span_s": span,
                "cpu_ms_per_photo": (cpu1 - cpu0) * 1000 / len(names), "rss_mb": hwm / 1024,
                "threads_ms_per_photo": {k: (v - th0.get(k, 0.0)) * 1000 / len(names) for k, v in th1.items()}}
    finally:
        shutil.rmtree(root, ignore_errors=True)


def find_program_pid(parent, name, timeout=10):
    """The program's own pid under dbus-run-session (and perf)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                comm, stat = read_task(f"/proc/{entry}")
            except OSError:
                continue
            if name.startswith(comm) and int(stat[3]) != 0 and os.getsid(int(entry)) == parent:
                return int(entry)
        time.sleep(0.02)
    raise RuntimeError("the program did not start")


def start_paused(binary, mode, sink, root, up, done, prefix=None):
    """Starts the program paused, in a private home under `root` whose settings point it at the
    sink (with its window on the offscreen platform for "window"); `prefix` runs it under another
    command. Returns the process started and the program's own pid."""
    env = private_home(root)
    if mode == "window":
        env["QT_QPA_PLATFORM"] = "offscreen"
    write_settings(root, up, done, sink.port, running=False)
    wrap = ["dbus-run-session", "--"] if shutil.which("dbus-run-session") else []
    proc = subprocess.Popen(wrap + (prefix or []) + [binary], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    return proc, find_program_pid(proc.pid, os.path.basename(binary))


def stop_program(proc):
    """Asks the program's session to end, and kills it when it does not within 20 s."""
    os.killpg(proc.pid, signal.SIGTERM)
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


def idle_halves(binary, mode, sink, count, seconds, after=10.0):
    """CPU of a paused program whose upload folder holds `count` movie thumbnails waiting for
    their movies: over its first 10 s (the start), and over `seconds` from `after` seconds after
    the start (idle). The halves are flagged once, when their 30 s wait ends: an idle span from 10 s
    holds that moment, one from 45 s only what the program does while nothing happens."""
    root = tempfile.mkdtemp(prefix="vell-bench-idle-")
    try:
        up, done = os.path.join(root, "forUpload"), os.path.join(root, "doneUpload")
        os.makedirs(done)
        for d in range(0, count, 1000):
            sub = os.path.join(up, f"card{d // 1000:03d}")
            os.makedirs(sub)
            for i in range(d, min(d + 1000, count)):
                with open(os.path.join(sub, f"CLIP{i:06d}.mp4.jpg"), "wb") as f:
                    f.write(b"\xff\xd8\xff\xe0")
        proc, pid = start_paused(binary, mode, sink, root, up, done)
        time.sleep(10)
        start_cpu = proc_cpu(pid)
        time.sleep(max(0.0, after - 10))
        c0 = proc_cpu(pid)
        time.sleep(seconds)
        idle_cpu = proc_cpu(pid) - c0
        hwm = proc_hwm_kb(pid)
        stop_program(proc)
        return {"start_cpu_s": start_cpu, "idle_pct": idle_cpu * 100 / seconds, "rss_mb": hwm / 1024}
    finally:
        shutil.rmtree(root, ignore_errors=True)


def take_in(binary, mode, sink, count, names, src, seconds=8.0):
    """CPU of a paused program whose upload folder holds `count` photos while 200 new ones are
    copied in: over `seconds` after the copy, less the same span of its idle CPU before it."""
    root = tempfile.mkdtemp(prefix="vell-bench-take-")
    try:
        up, done = os.path.join(root, "forUpload"), os.path.join(root, "doneUpload")
        os.makedirs(done)
        fill_backlog(up, count, "photos")
        proc, pid = start_paused(binary, mode, sink, root, up, done)
        time.sleep(3)
        wait_quiet(pid)
        start_cpu = proc_cpu(pid)
        c0 = proc_cpu(pid)
        time.sleep(seconds)
        idle = proc_cpu(pid) - c0
        new = os.path.join(up, "new")
        os.makedirs(new)
        c1 = proc_cpu(pid)
        copy_in(src, new, names)
        time.sleep(seconds)
        busy = proc_cpu(pid) - c1
        hwm = proc_hwm_kb(pid)
        stop_program(proc)
        return {"start_cpu_s": start_cpu, "idle_s": idle, "take_in_s": busy - idle, "rss_mb": hwm / 1024}
    finally:
        shutil.rmtree(root, ignore_errors=True)


def paused_idle(binary, mode, sink, count, seconds, perf_record=None):
    """A paused program whose upload folder holds `count` photos, nothing else happening: its
    share of one core over `seconds`, from the moment its start has gone quiet."""
    root = tempfile.mkdtemp(prefix="vell-bench-paused-")
    try:
        up, done = os.path.join(root, "forUpload"), os.path.join(root, "doneUpload")
        os.makedirs(done)
        fill_backlog(up, count, "photos")
        prefix = None
        if perf_record:
            prefix = ["perf", "record", "--call-graph", os.environ.get("BENCH_PERF_CALLGRAPH", "fp"), "-o",
                      perf_record, "--"]
        proc, pid = start_paused(binary, mode, sink, root, up, done, prefix)
        time.sleep(3)
        wait_quiet(pid)
        c0 = proc_cpu(pid)
        time.sleep(seconds)
        idle = proc_cpu(pid) - c0
        stop_program(proc)
        return {"idle_pct": idle * 100 / seconds}
    finally:
        shutil.rmtree(root, ignore_errors=True)


def start_backlog(binary, mode, sink, count, timeout=60, perf_record=None):
    """A program started on an upload folder that already holds `count` photos (old, finished
    files in folders of 1,000): from the program's start to the first POST at the sink, and its
    CPU until then. With `perf_record`, the program runs under `perf record` with monotonic
    sample times, and the span from its start to the first POST is printed for `perf report
    --time`."""
    root = tempfile.mkdtemp(prefix="vell-bench-start-")
    try:
        up, done = os.path.join(root, "forUpload"), os.path.join(root, "doneUpload")
        os.makedirs(done)
        old = time.time() - 3600
        for d in range(0, count, 1000):
            sub = os.path.join(up, f"card{d // 1000:03d}")
            os.makedirs(sub)
            for i in range(d, min(d + 1000, count)):
                path = os.path.join(sub, f"IMG{i:06d}.jpg")
                with open(path, "wb") as f:
                    f.write(b"\xff\xd8\xff\xe0" + i.to_bytes(4, "big"))
                os.utime(path, (old, old))
        env = private_home(root)
        if mode == "window":
            env["QT_QPA_PLATFORM"] = "offscreen"
        write_settings(root, up, done, sink.port, running=True)
        wrap = ["dbus-run-session", "--"] if shutil.which("dbus-run-session") else []
        # Cold caches are not what a station meets at its start either way; the tree was just
        # written, so its metadata is in memory as on a station that is restarted.
        cmd = [binary]
        if perf_record:
            cmd = (["perf", "record", "-k", "CLOCK_MONOTONIC", "--call-graph",
                    os.environ.get("BENCH_PERF_CALLGRAPH", "fp"), "-o", perf_record]
                   + (["-F", os.environ["BENCH_PERF_FREQ"]] if os.environ.get("BENCH_PERF_FREQ") else []) + ["--"] + cmd)
        t0 = time.time()
        mono0 = time.monotonic()
        proc = subprocess.Popen(wrap + cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        pid = find_program_pid(proc.pid, os.path.basename(binary))
        first = None
        deadline = time.time() + timeout
        while first is None and time.time() < deadline:
            time.sleep(0.01)
            first = sink.first_post_after(t0)
        cpu = proc_cpu(pid)
        hwm = proc_hwm_kb(pid)
        if perf_record and first is not None:
            mono_first = mono0 + (first - t0)
            print(f"  perf: the start to the first POST is --time {mono0:.6f},{mono_first:.6f}", flush=True)
        stop_program(proc)
        if first is None:
            return {"error": "no POST"}
        return {"first_post_s": first - t0, "cpu_s": cpu, "rss_mb": hwm / 1024}
    finally:
        shutil.rmtree(root, ignore_errors=True)


def run_peer(kind, sink, names, src, timeout):
    root = tempfile.mkdtemp(prefix="vell-bench-peer-")
    try:
        up, done = os.path.join(root, "forUpload"), os.path.join(root, "doneUpload")
        os.makedirs(up)
        os.makedirs(done)
        url = f"http://127.0.0.1:{sink.port}/upload"
        one = ('curl -s -o /dev/null -F "imgfile=@$1;type=image/jpeg" -F account=a -F location=b '
               + url + ' && mv "$1" "$2/"')
        t0 = time.time()
        copy_in(src, up, names)
        start = os.times()
        files = [os.path.join(up, n) for n in names]
        if kind == "curl+mv":
            script = 'for f in "$@"; do ' + one.replace("$1", "$f").replace("$2", "$D") + '; done'
            subprocess.run(["sh", "-c", script, "sh"] + files, env=dict(os.environ, D=done), check=True)
        else:
            p = subprocess.Popen(["xargs", "-0", "-P4", "-n1", "sh", "-c", one.replace("$2", done), "sh"],
                                 stdin=subprocess.PIPE)
            p.communicate("\0".join(files).encode())
        t_end = time.time()
        end = os.times()
        first = sink.first_post_after(t0)
        cpu = (end.children_user + end.children_system) - (start.children_user + start.children_system)
        return {"wall_s": t_end - t0, "first_post_s": (first - t0) if first else None,
                "cpu_ms_per_photo": cpu * 1000 / len(names), "rss_mb": None}
    finally:
        shutil.rmtree(root, ignore_errors=True)


def run_ceiling(sink, names, src, limit=4):
    """The loopback ceiling: the same file bytes, read into memory first, posted raw to the sink
    `limit` at a time (a connection each, as the program's uploads go), from the first request's
    headers to the last answer as the sink saw them."""
    bodies = []
    for n in names:
        with open(os.path.join(src, n), "rb") as f:
            data = f.read()
        bodies.append(b"POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/jpeg\r\n"
                      b"Content-Length: " + str(len(data)).encode() + b"\r\n\r\n" + data)
    lock = threading.Lock()
    next_one = [0]

    def sender():
        while True:
            with lock:
                i = next_one[0]
                next_one[0] += 1
            if i >= len(bodies):
                return
            with socket.create_connection(("127.0.0.1", sink.port)) as c:
                c.sendall(bodies[i])
                while c.recv(65536):
                    pass

    t0 = time.time()
    threads = [threading.Thread(target=sender) for _ in range(limit)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    time.sleep(0.2)  # the sink's lines reach us through a pipe
    return {"send_span_s": sink.send_span_after(t0, time.time())}


def fmt(v, unit, digits=2):
    return "-" if v is None else f"{v:.{digits}f} {unit}"


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--sink":
        sink_main(int(sys.argv[2]))
        return
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--build", default=os.path.join(here, "..", "build"))
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--only", choices=["headless", "window"])
    ap.add_argument("--batch", choices=["3mb", "100kb"])
    ap.add_argument("--perf-record", help="perf record the program into this file (first run only)")
    ap.add_argument("--idle-halves", type=int, metavar="N",
                    help="instead of sending: CPU of a paused program with N lone movie thumbnails waiting")
    ap.add_argument("--idle-seconds", type=float, default=30)
    ap.add_argument("--idle-after", type=float, default=10,
                    help="with --idle-halves: seconds after the start the idle span begins (at least 10)")
    ap.add_argument("--backlog", type=int, default=0, metavar="N",
                    help="N movie thumbnails waiting for their movies in the folder before the start")
    ap.add_argument("--no-peers", action="store_true", help="leave out the curl + mv runs")
    ap.add_argument("--start-backlog", type=int, metavar="N",
                    help="instead of sending: time from the program's start to its first POST with N photos"
                         " already waiting (stable time 2 s)")
    ap.add_argument("--paused-idle", type=int, metavar="N",
                    help="instead of sending: share of a core of a paused program with N photos waiting, over"
                         " --idle-seconds once its start has gone quiet")
    ap.add_argument("--peer-build", metavar="DIR",
                    help="with --paused-idle: a second build, run alternately with --build")
    ap.add_argument("--take-in", type=int, metavar="N",
                    help="instead of sending: CPU of a paused program with N photos taking in 200 new ones")
    args = ap.parse_args()
    binary = os.path.join(args.build, "app", "VellHttpUploader")
    if not os.access(binary, os.X_OK):
        sys.exit(f"no program at {binary}: build it first")
    batches = [("200 x 3 MB", "3mb", 200, 3 * 1024 * 1024), ("2,000 x 100 kB", "100kb", 2000, 100 * 1024)]
    if args.smoke:
        batches = [("10 x 3 MB", "3mb", 10, 3 * 1024 * 1024), ("50 x 100 kB", "100kb", 50, 100 * 1024)]
    if args.batch:
        batches = [b for b in batches if b[1] == args.batch]
    modes = [args.only] if args.only else ["headless", "window"]
    sink = Sink()
    if args.take_in:
        print(f"load average at start: {os.getloadavg()[0]:.2f}", flush=True)
        src = tempfile.mkdtemp(prefix="vell-bench-src-")
        try:
            names = make_batch(src, 200, 100 * 1024)
            for r in range(args.repeat):
                for mode in modes:
                    res = take_in(binary, mode, sink, args.take_in, names, src)
                    print(f"  200 new photos into a paused folder of {args.take_in}, {mode}: "
                          f"{res['take_in_s']:.2f} s CPU (idle over the same 8 s: {res['idle_s']:.2f} s;"
                          f" start {res['start_cpu_s']:.2f} s), RSS {res['rss_mb']:.1f} MB"
                          f" (load {os.getloadavg()[0]:.2f})", flush=True)
        finally:
            shutil.rmtree(src, ignore_errors=True)
            sink.stop()
        print(f"load average at end: {os.getloadavg()[0]:.2f}")
        return
    if args.paused_idle:
        print(f"load average at start: {os.getloadavg()[0]:.2f}", flush=True)
        builds = [args.build] + ([args.peer_build] if args.peer_build else [])
        shares = {}
        try:
            for r in range(args.repeat):
                for build in builds:
                    for mode in modes:
                        res = paused_idle(os.path.join(build, "app", "VellHttpUploader"), mode, sink,
                                          args.paused_idle, args.idle_seconds, perf_record=args.perf_record)
                        args.perf_record = None
                        shares.setdefault((build, mode), []).append(res["idle_pct"])
                        print(f"  {args.paused_idle} photos waiting, paused, {mode}, {build}, run {r + 1}:"
                              f" {res['idle_pct']:.2f} % of one core over {args.idle_seconds:.0f} s"
                              f" (load {os.getloadavg()[0]:.2f})", flush=True)
        finally:
            sink.stop()
        for (build, mode), v in shares.items():
            v = sorted(v)
            print(f"  {mode}, {build}: median {v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2:.2f} %"
                  f" (range {v[0]:.2f}-{v[-1]:.2f} %, {len(v)} runs)")
        print(f"load average at end: {os.getloadavg()[0]:.2f}")
        return
    if args.idle_halves:
        print(f"load average at start: {os.getloadavg()[0]:.2f}", flush=True)
        try:
            for mode in modes:
                res = idle_halves(binary, mode, sink, args.idle_halves, args.idle_seconds, max(10.0, args.idle_after))
                print(f"  {args.idle_halves} lone thumbnails, paused, {mode}: first 10 s {res['start_cpu_s']:.2f} s CPU,"
                      f" then {res['idle_pct']:.2f} % of one core over {args.idle_seconds:.0f} s"
                      f" from {max(10.0, args.idle_after):.0f} s after the start,"
                      f" RSS {res['rss_mb']:.1f} MB", flush=True)
        finally:
            sink.stop()
        print(f"load average at end: {os.getloadavg()[0]:.2f}")
        return
    if args.start_backlog:
        print(f"load average at start: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f}"
              f" {os.getloadavg()[2]:.2f} ({os.cpu_count()} cores)", flush=True)
        failed = False
        try:
            for r in range(args.repeat):
                for mode in modes:
                    res = start_backlog(binary, mode, sink, args.start_backlog, perf_record=args.perf_record)
                    args.perf_record = None
                    if "error" in res:
                        failed = True
                        print(f"  {args.start_backlog} waiting, {mode}: {res['error']}", flush=True)
                        continue
                    print(f"  {args.start_backlog} waiting, {mode}, run {r + 1} (load {os.getloadavg()[0]:.2f}):"
                          f" first POST {res['first_post_s']:.2f} s after the start, CPU until then"
                          f" {res['cpu_s']:.2f} s, RSS {res['rss_mb']:.1f} MB", flush=True)
        finally:
            sink.stop()
        print(f"load average at end: {os.getloadavg()[0]:.2f}")
        sys.exit(1 if failed else 0)
    perf = args.perf_record
    print(f"load average at start: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}"
          f" ({os.cpu_count()} cores)", flush=True)
    failed = False
    try:
        for title, _, count, size in batches:
            src = tempfile.mkdtemp(prefix="vell-bench-src-")
            try:
                names = make_batch(src, count, size)
                timeout = 60 if args.smoke else 600
                for r in range(args.repeat):
                    results = []
                    for mode in modes:
                        res = run_program(binary, mode, sink, names, src, timeout, perf, args.backlog)
                        perf = None
                        results.append((f"program {mode}", res))
                    ceiling = run_ceiling(sink, names, src)["send_span_s"]
                    if not args.no_peers:
                        for peer in ("curl+mv", "xargs -P4"):
                            results.append((peer, run_peer(peer, sink, names, src, timeout)))
                    seq = dict(results)["curl+mv"]["wall_s"] if not args.no_peers else None
                    backlog = f", backlog {args.backlog}" if args.backlog else ""
                    print(f"\n{title}{backlog}, run {r + 1} (load {os.getloadavg()[0]:.2f})")
                    print(f"  {'loopback ceiling':18} send span {fmt(ceiling, 's', 3)}")
                    for name, res in results:
                        if "error" in res:
                            failed = True
                            print(f"  {name:18} {res['error']}")
                            continue
                        ratio = f" ({res['wall_s'] / seq:.2f} x curl+mv)" if seq else ""
                        span = ""
                        if res.get("send_span_s") and ceiling:
                            span = f"  send span {res['send_span_s']:.3f} s ({res['send_span_s'] / ceiling:.2f} x ceiling)"
                        print(f"  {name:18} wall {fmt(res['wall_s'], 's')}{ratio}"
                              f"  first POST {fmt(res['first_post_s'], 's')}{span}"
                              f"  CPU/photo {fmt(res['cpu_ms_per_photo'], 'ms', 3)}"
                              f"  RSS {fmt(res['rss_mb'], 'MB', 1)}", flush=True)
                        if res.get("threads_ms_per_photo"):
                            # Threads that ended during the run are in the total only.
                            parts = sorted(res["threads_ms_per_photo"].items(), key=lambda kv: -kv[1])
                            print("  " + " " * 18 + " CPU/photo by thread: "
                                  + ", ".join(f"{k} {v:.3f} ms" for k, v in parts if v > 0.0005), flush=True)
                    d = dict(results)
                    if "program headless" in d and "program window" in d and "error" not in d["program window"] \
                            and "error" not in d["program headless"]:
                        print(f"  window / headless CPU per photo: "
                              f"{d['program window']['cpu_ms_per_photo'] / d['program headless']['cpu_ms_per_photo']:.2f}")
            finally:
                shutil.rmtree(src, ignore_errors=True)
    finally:
        sink.stop()
    print(f"\nload average at end: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
