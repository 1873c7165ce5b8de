#!/usr/bin/python3
# Agent edits of the categories against the running program, through its
# agent bridge socket as `ombrix-agent` sends them:
#
#   category_edits.py seed COUNT SETTINGS_FILE
#       writes COUNT categories (and the idle one) into the settings file;
#   category_edits.py add SOCKET RUNS
#       adds RUNS categories one after the other and prints the time of each
#       from the request to the whole reply (ms);
#   category_edits.py flood SOCKET CLIENTS COUNT STOP_FILE
#       CLIENTS clients change the colour of the COUNT seeded categories, one edit
#       after the other each, until STOP_FILE exists; prints the edits made
#       and their median time.
import base64
import json
import os
import socket
import statistics
import sys
import threading
import time
import uuid


def request(path, operation, arguments):
    line = json.dumps({"operation": operation, "protocol_version": 1, "arguments": arguments}) + "\n"
    started = time.monotonic()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(120)
        s.connect(path)
        s.sendall(line.encode())
        s.shutdown(socket.SHUT_WR)
        reply = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            reply += chunk
    elapsed = (time.monotonic() - started) * 1000
    answer = json.loads(reply or b"{}")
    if not answer.get("ok"):
        raise RuntimeError("%s failed: %s" % (operation, reply[:300]))
    return elapsed


def seed(count, settings_file):
    with open(settings_file) as f:
        settings = json.load(f)
    stamp = "2026-01-05T09:00:00Z"

    def category(name, order, idle=False):
        return {"id": str(uuid.uuid4()).upper(), "name": name, "colorHex": "#E5E7EB", "details": "",
                "order": order, "isSystem": idle, "isIdle": idle, "isNew": False,
                "createdAt": stamp, "updatedAt": stamp}

    categories = [category("Category %d" % i, i) for i in range(count)]
    categories.append(category("Idle", count, idle=True))
    data = json.dumps(categories, separators=(",", ":")).encode()
    settings["colorCategories"] = {"$data": base64.b64encode(data).decode()}
    with open(settings_file, "w") as f:
        json.dump(settings, f)


def add(path, runs):
    stamp = int(time.time())
    for run in range(runs):
        print("%.1f" % request(path, "category_add", {"name": "Added %d %d" % (stamp, run)}), flush=True)


def flood(path, clients, count, stop_file):
    times = []
    failures = []
    lock = threading.Lock()

    def client(n):
        k = 0
        while not os.path.exists(stop_file):
            k += 1
            colour = "#%06X" % ((n * 7919 + k * 104729) % 0xFFFFFF)
            try:
                elapsed = request(path, "category_update", {"name": "Category %d" % ((n * 61 + k) % count),
                                                             "color": colour})
            except Exception as error:  # noqa: BLE001 - counted and shown
                with lock:
                    failures.append(str(error))
                continue
            with lock:
                times.append(elapsed)

    threads = [threading.Thread(target=client, args=(n,)) for n in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    median = statistics.median(times) if times else 0
    print("edits %d, failed %d, median %.1f ms" % (len(times), len(failures), median))
    if failures:
        print("first failure: %s" % failures[0])


def main():
    if sys.argv[1] == "seed":
        seed(int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == "add":
        add(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "flood":
        flood(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
