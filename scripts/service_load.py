#!/usr/bin/python3
"""Load run against a running scan_service with the simulated scanner.

Usage: service_load.py PORT PID [SEQUENTIAL] [CONCURRENT] [CLIENTS]

After a warm-up (sequential and concurrent scans, so that every thread of the
service has served), runs SEQUENTIAL scans one after the other (2000) and
CONCURRENT forced scans from CLIENTS clients at once (200 from 8; a scan the
queue refuses is asked again), while one more client lists the sessions. The
resident size of the service (VmRSS of PID) is sampled throughout and must
stay within 5% of its size after the warm-up. Prints p50 and p99 latencies in
milliseconds; exits 1 when the resident size grew.
"""
import http.client
import json
import sys
import threading
import time

LIMIT = 0.05


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def report(name, seconds):
    ms = [s * 1000 for s in seconds]
    print(f"{name:<34} n={len(ms):<5} p50 {percentile(ms, 0.5):8.2f} ms   p99 {percentile(ms, 0.99):8.2f} ms")


class Client:
    def __init__(self, port):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)

    def request(self, method, path, body=None):
        headers = {"Content-Type": "application/x-www-form-urlencoded"} if body else {}
        start = time.perf_counter()
        self.connection.request(method, path, body=body, headers=headers)
        answer = self.connection.getresponse()
        data = answer.read()
        return answer.status, data, time.perf_counter() - start


def scan_until_served(client, path, body, refusals):
    """A forced scan, asked again while the queue is full; the latency of the
    one that was served."""
    while True:
        status, data, seconds = client.request("POST", path, body)
        if status == 200:
            return seconds
        text = json.loads(data).get("response", "")
        if not str(text).startswith("Too many tasks in scan queue"):
            raise RuntimeError(f"scan failed: {status} {data[:200]!r}")
        refusals[0] += 1


def concurrent_scans(port, path, total, clients, samples, pid):
    latencies, quick, refusals = [], [], [0]
    lock = threading.Lock()
    done = threading.Event()

    def scanner(count):
        client = Client(port)
        for _ in range(count):
            seconds = scan_until_served(client, path, "force=true", refusals)
            with lock:
                latencies.append(seconds)
                samples.append(resident_kib(pid))

    def lister():
        client = Client(port)
        while not done.is_set():
            status, _, seconds = client.request("GET", "/api/VudRest/session/list")
            if status != 200:
                raise RuntimeError("session list failed")
            quick.append(seconds)
            time.sleep(0.005)

    share = [total // clients + (1 if i < total % clients else 0) for i in range(clients)]
    threads = [threading.Thread(target=scanner, args=(n,)) for n in share]
    watcher = threading.Thread(target=lister)
    watcher.start()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    done.set()
    watcher.join()
    return latencies, quick, refusals[0]


def main():
    port, pid = int(sys.argv[1]), int(sys.argv[2])
    sequential = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    concurrent = int(sys.argv[4]) if len(sys.argv) > 4 else 200
    clients = int(sys.argv[5]) if len(sys.argv) > 5 else 8

    client = Client(port)
    _, data, _ = client.request("GET", "/api/VudRest/scanner/list")
    scanners = json.loads(data)["response"]["active_scanners"]
    if not scanners:
        raise SystemExit("no scanner: start the service with SCAN_SERVICE_SIMULATED_SCANNER")
    path = f"/api/VudRest/scanner/{scanners[0]}/scan"

    idle = [client.request("GET", "/api/VudRest/session/list")[2] for _ in range(200)]
    version = [client.request("GET", "/version")[2] for _ in range(200)]

    # Warm-up: every handler thread scans, the allocator finds its level.
    for _ in range(100):
        scan_until_served(client, path, None, [0])
    concurrent_scans(port, path, 100, clients, [], pid)
    baseline = resident_kib(pid)
    print(f"resident size after warm-up: {baseline / 1024:.1f} MiB")

    samples = []
    sequential_latencies = []
    for i in range(sequential):
        sequential_latencies.append(scan_until_served(client, path, None, [0]))
        if i % 20 == 0:
            samples.append(resident_kib(pid))
    after_sequential = resident_kib(pid)
    latencies, quick, refusals = concurrent_scans(port, path, concurrent, clients, samples, pid)
    final = resident_kib(pid)
    samples.append(final)

    report("GET /version (idle)", version)
    report("GET session/list (idle)", idle)
    report(f"scan, {sequential} sequential", sequential_latencies)
    report(f"scan, {concurrent} from {clients} clients", latencies)
    report("GET session/list during scans", quick)
    print(f"queue refusals asked again: {refusals}")
    peak = max(samples)
    growth = (peak - baseline) / baseline
    print(f"resident size: after warm-up {baseline / 1024:.1f} MiB, after the sequential scans "
          f"{after_sequential / 1024:.1f} MiB, at the end {final / 1024:.1f} MiB, peak {peak / 1024:.1f} MiB "
          f"({growth * 100:+.1f}%, limit {LIMIT * 100:.0f}%)")
    if growth > LIMIT:
        print("resident size grew")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
