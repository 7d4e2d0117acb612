#!/usr/bin/env python3
"""Normal requests to ExtensionHost (trivial extension) while a crowd holds connections open:
idle kept-alive connections and slow clients that send their request one byte at a time.
Prints the latency of the normal requests without and with the crowd.

    benchmarks/host/crowd_bench.py [build folder] [idle connections] [slow clients]

HOST_EXE names another ExtensionHost.exe to measure. Every connection takes a file descriptor
here and one in the wineserver: `ulimit -n` must exceed the idle count by a margin.
"""
import os
import resource
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
IDLE = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
SLOW = int(sys.argv[3]) if len(sys.argv) > 3 else 100
WITH_PORTS = os.path.join(ROOT, "tools", "with-ports")
if "TEST_PORT" not in os.environ:  # a port of its own, from tools/with-ports
    os.execv(WITH_PORTS, [WITH_PORTS, sys.executable] + sys.argv)
PORT = int(os.environ["TEST_PORT"])
HOST_EXE = os.environ.get("HOST_EXE", os.path.join(BUILD, "bin", "ExtensionHost.exe"))
ENV = dict(os.environ, MACHINE="bench",
           PREFIX_ROOT=os.environ.get("PREFIX_ROOT", os.path.join(BUILD, "prefixes")))
WINE_RUN = os.path.join(ROOT, "tools", "wine-run")
REQUEST = b"GET /normal HTTP/1.1\r\nHost: h\r\n\r\n"


def windows_path(p):
    return "Z:" + p.replace("/", "\\")


def connect(timeout=30.0):
    s = socket.create_connection(("127.0.0.1", PORT), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_response(s):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(rest) < length:
        chunk = s.recv(65536)
        if not chunk:
            break
        rest += chunk
    return int(head.split(b" ")[1])


def timed(s, fresh):
    """ms for one request, or None when it was not answered with 200."""
    t = time.monotonic()
    try:
        if fresh:
            s = connect()
        s.sendall(REQUEST)
        status = read_response(s)
        if fresh:
            s.close()
    except OSError:
        status = None
    return (time.monotonic() - t) * 1000 if status == 200 else None


def normal_requests(count):
    """Latencies in ms of requests on new connections, and of requests on one kept-alive."""
    fresh, kept = [], []
    k = connect()
    for _ in range(count):
        fresh.append(timed(None, True))
        ms = timed(k, False)
        kept.append(ms)
        if ms is None:  # the host let the connection go: the next one on a new one
            k.close()
            try:
                k = connect()
            except OSError:
                pass
    k.close()
    return fresh, kept


def summary(ms):
    answered = sorted(m for m in ms if m is not None)
    if not answered:
        return "answered 0 of %d" % len(ms)
    slowest = max(range(len(ms)), key=lambda i: -1 if ms[i] is None else ms[i])
    return "answered %d of %d; median %7.2f ms  p95 %7.2f ms  max %7.2f ms (request %d)" % (
        len(answered), len(ms), answered[len(answered) // 2],
        answered[int(len(answered) * 0.95)], answered[-1], slowest + 1)


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    need = IDLE + SLOW + 200
    if soft < need:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, need), hard))
    print("open files limit here: %d (hard %d)" % resource.getrlimit(resource.RLIMIT_NOFILE))
    ext = windows_path(os.path.join(BUILD, "bin", "bench_trivial_extension.dll"))
    host = subprocess.Popen(
        [WINE_RUN, HOST_EXE, ext, "--port", str(PORT), "--idle-timeout", "600000",
         "--read-timeout", "600000"],
        env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(400):
            try:
                connect(1).close()
                break
            except OSError:
                time.sleep(0.05)
        normal_requests(20)  # warm up
        fresh, kept = normal_requests(200)
        print("%-40s fresh: %s" % ("no crowd", summary(fresh)))
        print("%-40s kept:  %s" % ("", summary(kept)))

        idle = []
        t = time.monotonic()
        for i in range(IDLE):
            idle.append(connect())
        print("%d idle connections opened in %.1f s" % (IDLE, time.monotonic() - t))
        slow = [connect() for _ in range(SLOW)]
        body = b"x" * 64
        slow_request = (b"POST /slow HTTP/1.1\r\nHost: h\r\nContent-Length: %d\r\n\r\n" %
                        len(body)) + body
        def trickle():
            pos = 0
            while pos < len(slow_request):
                for s in slow:
                    try:
                        s.sendall(slow_request[pos:pos + 1])
                    except OSError:
                        pass  # turned away
                pos += 1
                time.sleep(0.05)

        trickler = threading.Thread(target=trickle)
        trickler.start()
        time.sleep(1)
        fresh, kept = normal_requests(200)
        label = "%d idle + %d byte-at-a-time" % (IDLE, SLOW)
        print("%-40s fresh: %s" % (label, summary(fresh)))
        print("%-40s kept:  %s" % ("", summary(kept)))
        alive = 0
        for s in idle[:: max(1, IDLE // 50)]:
            alive += timed(s, False) is not None
        print("idle connections answering afterwards: %d of %d tried" %
              (alive, len(idle[:: max(1, IDLE // 50)])))
        trickler.join()  # the slow requests are whole now
        served = 0
        for s in slow:
            try:
                s.settimeout(5)
                served += read_response(s) == 200
            except OSError:
                pass
        print("byte-at-a-time clients answered when done: %d of %d" % (served, SLOW))
        for s in idle + slow:
            s.close()
    finally:
        subprocess.call([WINE_RUN, "taskkill", "/f", "/im", os.path.basename(HOST_EXE)], env=ENV,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        host.wait()


if __name__ == "__main__":
    main()
