#!/usr/bin/env python3
"""How well two scans agree on the winner map: per point the fastest subject
by its median and the subjects tied with it, under two tie rules side by
side: the interval for another run where a figure has one (what skavix scan
ties on), and the run's own interval alone. Counts the points where neither
scan has a tie and the share of them where both name the same winner, and
lists the others.

    scan-pair.py A.json B.json
"""
import json
import sys


def winners(path, rule):
    doc = json.load(open(path))
    out = {}
    for p in doc["points"]:
        key = (p["s_length_bytes"], p["substr_length_bytes"], p["match"], p["match_case"])
        figs = [f for f in p["figures"] if not f["failed"] and f.get("samples_count", 0) > 0]
        if not figs:
            continue

        def interval(f):
            if rule == "another" and f.get("another_run_low_ns") is not None:
                return f["another_run_low_ns"], f["another_run_high_ns"]
            return f["ci_low_ns"], f["ci_high_ns"]

        best = min(figs, key=lambda f: f["ns_per_call"])
        tied = [f["subject"] for f in figs
                if f is not best and interval(f)[0] <= interval(best)[1]]
        out[key] = (best["subject"], tied)
    return out


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    for rule, name in (("another", "interval for another run"), ("own", "the run's own interval")):
        a, b = winners(sys.argv[1], rule), winners(sys.argv[2], rule)
        common = sorted(set(a) & set(b))
        untied = [k for k in common if not a[k][1] and not b[k][1]]
        agree = [k for k in untied if a[k][0] == b[k][0]]
        share = 100.0 * len(agree) / len(untied) if untied else 0.0
        print(f"{name}: {len(common)} points, {len(untied)} untied in both, "
              f"{len(agree)} with the same winner ({share:.1f}%)")
        for k in untied:
            if a[k][0] != b[k][0]:
                print(f"  {k}: {a[k][0]} / {b[k][0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
