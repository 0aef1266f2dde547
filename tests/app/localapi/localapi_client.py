#!/usr/bin/env python3
"""A local API client with nothing but the standard library, as a user's
script would write one. It reads the discovery file, connects to the socket
it names and sends request lines, keeping its side open until every reply
has come back (a closed side ends the connection before the replies).

    localapi_client.py DISCOVERY MODE < requests

Each line of standard input is one request object without instanceNonce;
the client adds the nonce of the discovery record unless the request holds
one. Replies are printed one per line, in the order they arrive.

Modes:
    each        send a request, wait for its reply, send the next
    batch       send every request in one write
    split       send each request in three writes
    clients:N   N connections at once, each sending every request
    raw         standard input is sent as it stands, in one write
    nolf:N      N bytes without a line feed, then a line feed; prints the
                reply and "open", or "closed" when the connection ended first
    unread:N    status lines, N bytes in all, never reading a reply; prints
                "closed after <bytes>" when the program ends the connection,
                else "open after <bytes>"
"""

import json
import os
import socket
import sys


def discovery(path):
    with open(path, "rb") as file:
        return json.loads(file.read())


def connect(info):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    # Blocking while it connects: a socket with a time-out is non-blocking
    # inside, and a full backlog then fails at once instead of waiting.
    sock.connect(info["socketPath"])
    sock.settimeout(600)
    return sock


def line_of(request, nonce):
    if "instanceNonce" not in request:
        request["instanceNonce"] = nonce
    return (json.dumps(request, separators=(",", ":")) + "\n").encode()


def read_replies(sock, count, pending=b""):
    replies = []
    while len(replies) < count:
        while b"\n" not in pending:
            chunk = sock.recv(65536)
            if not chunk:
                raise SystemExit("connection closed after %d of %d replies" % (len(replies), count))
            pending += chunk
        line, pending = pending.split(b"\n", 1)
        replies.append(line.decode())
    return replies


def main():
    path, mode = sys.argv[1], sys.argv[2]
    info = discovery(path)
    nonce = info.get("instanceNonce", "")
    if mode.startswith("nolf:"):
        count = int(mode.split(":", 1)[1])
        sock = connect(info)
        try:
            chunk = b"x" * 65536
            sent = 0
            while sent < count:
                piece = chunk[: min(len(chunk), count - sent)]
                sock.sendall(piece)
                sent += len(piece)
            sock.sendall(b"\n")
            pending = b""
            while b"\n" not in pending:
                data = sock.recv(65536)
                if not data:
                    print("closed", flush=True)
                    return
                pending += data
            print(pending.split(b"\n", 1)[0].decode(), flush=True)
            print("open", flush=True)
        except (BrokenPipeError, ConnectionResetError):
            print("closed", flush=True)
        return
    if mode.startswith("unread:"):
        count = int(mode.split(":", 1)[1])
        sock = connect(info)
        line = line_of({"id": 1, "method": "status"}, nonce)
        block = line * (65536 // len(line))
        sent = 0
        try:
            while sent < count:
                sock.sendall(block)
                sent += len(block)
        except (BrokenPipeError, ConnectionResetError):
            print("closed after %d" % sent, flush=True)
            return
        print("open after %d" % sent, flush=True)
        return
    if mode == "raw":
        data = sys.stdin.buffer.read().replace(b"NONCE", nonce.encode())
        sock = connect(info)
        sock.sendall(data)
        # An empty line gets no reply; every other whole line gets one.
        lines = [line for line in data.split(b"\n")[:-1] if line]
        for reply in read_replies(sock, len(lines)):
            print(reply, flush=True)
        return
    requests = [json.loads(line) for line in sys.stdin if line.strip()]
    lines = [line_of(dict(request), nonce) for request in requests]
    if mode == "each":
        sock = connect(info)
        for line in lines:
            sock.sendall(line)
            print(read_replies(sock, 1)[0], flush=True)
    elif mode == "batch":
        sock = connect(info)
        sock.sendall(b"".join(lines))
        for reply in read_replies(sock, len(lines)):
            print(reply, flush=True)
    elif mode == "split":
        sock = connect(info)
        for line in lines:
            third = max(1, len(line) // 3)
            for part in (line[:third], line[third:2 * third], line[2 * third:]):
                sock.sendall(part)
            print(read_replies(sock, 1)[0], flush=True)
    elif mode.startswith("clients:"):
        count = int(mode.split(":", 1)[1])
        socks = [connect(info) for _ in range(count)]
        for sock in socks:
            sock.sendall(b"".join(lines))
        for index, sock in enumerate(socks):
            for reply in read_replies(sock, len(lines)):
                print("%d %s" % (index, reply), flush=True)
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
