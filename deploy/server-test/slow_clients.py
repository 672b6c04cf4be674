#!/usr/bin/env python3
"""Slow and idle clients against a served shop, on loopback only.

First 8 clients post bodies of 1 MiB (searches of "<" and cart pages) and 8
more post a search for SEARCH_TEXT, which the caller has made find records
that fill a page of over 1 MB; none of them ever reads its answer.
Then 40 more send their request headers one line every 5 s, and 8 more
post a cart page whose body comes one byte every half second. Meanwhile
the cart page and the home page must each answer within 2 s, every time
they are asked. The attackers
come from addresses of their own (127.0.0.10 on), so that a limit per client
address meets them and not the test's own requests from 127.0.0.1.

Usage: slow_clients.py PORT SEARCH_TEXT
Prints one "ok:" or "FAIL:" line per check; the exit status is the number of
failed checks. Every connection it opened is closed when it ends.
"""
import http.client
import socket
import sys
import threading
import time

PORT = int(sys.argv[1])
SEARCH_TEXT = sys.argv[2].encode()
LIMIT = 2.0  # seconds a page may take while the attackers hold on
held = []  # every attacker's socket, closed at the end
held_lock = threading.Lock()
failures = 0


def attacker(number):
    """A connection from 127.0.0.(10 + number) that reads nothing."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # A small receive window and the segment size of a real network (on
    # loopback the kernel would otherwise buffer megabytes for the server):
    # the answer stays with the server.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 1400)
    s.bind(("127.0.0.%d" % (10 + number), 0))
    s.settimeout(15)
    s.connect(("127.0.0.1", PORT))
    with held_lock:
        held.append(s)
    return s


def post_never_read(number, path, body):
    try:
        s = attacker(number)
        s.sendall(("POST %s HTTP/1.1\r\nHost: shop\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\n"
                   "Content-Length: %d\r\n\r\n" % (path, len(body))).encode() + body)
    except OSError:
        pass  # refused or dropped by the server: that is its right


def trickle_headers(number, stop):
    try:
        s = attacker(number)
        s.sendall(b"GET /bazaro.htm HTTP/1.1\r\nHost: shop\r\n")
        line = 0
        while not stop.wait(5):
            line += 1
            s.sendall(b"X-Slow-%d: yes\r\n" % line)
    except OSError:
        pass  # dropped by the server's header timeout


def trickle_body(number, stop):
    try:
        s = attacker(number)
        s.sendall(b"POST /cartshow.exe HTTP/1.1\r\nHost: shop\r\n"
                  b"Content-Type: application/x-www-form-urlencoded\r\n"
                  b"Content-Length: 1000\r\n\r\nfield1=")
        while not stop.wait(0.5):
            s.sendall(b"a")
    except OSError:
        pass  # dropped by the server's body timeout


def check_pages(when):
    global failures
    for path in ("/cartshow.exe", "/bazaro.htm"):
        started = time.monotonic()
        try:
            connection = http.client.HTTPConnection("127.0.0.1", PORT, timeout=LIMIT)
            connection.request("GET", path)
            response = connection.getresponse()
            response.read()
            status = response.status
            connection.close()
        except OSError as error:
            status = "no answer (%s)" % error.__class__.__name__
        took = time.monotonic() - started
        if status == 200 and took <= LIMIT:
            print("ok:   %s %s in %.2f s" % (when, path, took))
        else:
            print("FAIL: %s %s: %s after %.2f s" % (when, path, status, took))
            failures += 1


def main():
    threads = []
    stop = threading.Event()
    one_mib = 1048576
    bodies = [("/bazaro.exe", b"field1=" + b"<" * (one_mib - 7)),
              ("/cartshow.exe", b"field1=" + b"a" * (one_mib - 7))]
    for n in range(8):
        path, body = bodies[n % 2]
        threads.append(threading.Thread(target=post_never_read, args=(n, path, body)))
    for n in range(8, 16):
        threads.append(threading.Thread(target=post_never_read,
                                        args=(n, "/bazaro.exe", b"field1=" + SEARCH_TEXT)))
    for t in threads:
        t.start()
    time.sleep(1)
    for round_ in range(4):
        check_pages("with 16 clients not reading (%d)" % (round_ + 1))
        time.sleep(0.5)
    trickling = [threading.Thread(target=trickle_headers, args=(n, stop)) for n in range(16, 56)]
    trickling += [threading.Thread(target=trickle_body, args=(n, stop)) for n in range(56, 64)]
    for t in trickling:
        t.start()
    time.sleep(1)
    for round_ in range(6):
        check_pages("with 40 clients trickling headers, 8 bodies (%d)" % (round_ + 1))
        time.sleep(1.5)
    stop.set()
    with held_lock:
        for s in held:
            try:
                s.shutdown(socket.SHUT_RDWR)  # wakes a thread still sending on it
            except OSError:
                pass
            s.close()
    for t in threads + trickling:
        t.join(20)
    sys.exit(min(failures, 100))


main()
