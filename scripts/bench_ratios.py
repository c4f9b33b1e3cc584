#!/usr/bin/env python3
"""Prints a Google Benchmark JSON report as a table: each case named
<name>/qz beside <name>/<reference> (opencv, libjpeg, ...), with throughput
counters and the ratio of our time to the reference's."""
import json
import sys


def main(path):
    with open(path) as f:
        report = json.load(f)
    rows = {}
    order = []
    for b in report.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        # Options such as min_time:0.05 are appended to the name; they are not
        # part of the case.
        name = "/".join(p for p in b["name"].split("/") if ":" not in p)
        # Cases timed by the reference itself (manual time) carry a suffix.
        for suffix in ("/manual_time", "/real_time"):
            if name.endswith(suffix):
                name = name[: -len(suffix)]
        base, _, impl = name.rpartition("/")
        if not base:
            base, impl = name, "qz"
        if base not in rows:
            rows[base] = {}
            order.append(base)
        rate = ""
        for key in ("MPix/s", "GFLOP/s", "MB/s", "bytes_per_second", "items_per_second"):
            if key in b:
                value = b[key] / (1e6 if key.endswith("_second") else 1)
                rate = f"{value:10.1f} {key.replace('bytes_per_second', 'MB/s').replace('items_per_second', 'Mit/s')}"
                break
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        rows[base][impl] = (b["real_time"] * scale / 1e3, "us", rate)
    width = max([len(r) for r in order] + [10])
    for base in order:
        impls = rows[base]
        ours = impls.get("qz")
        for impl, (t, unit, rate) in impls.items():
            line = f"{base:<{width}}  {impl:<10} {t:12.1f} {unit}  {rate}"
            if impl != "qz" and ours is not None and t > 0:
                line += f"   ratio qz/{impl} = {ours[0] / t:5.2f}"
            print(line)


if __name__ == "__main__":
    main(sys.argv[1])
