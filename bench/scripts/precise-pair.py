#!/usr/bin/env python3
"""How well two precise runs (skavix precise --format json) of the same build
agree: per run its time, rounds, why it stopped, the subjects within target,
slow rounds, load and how far its medians depend on its processes; between
the two, the median difference of the relative figures and of the normalised
times (B's at A's calibration speed, as skavix compare takes them) and the
rows within 1%, and the copies' paired ratios within 1%.

    bench/scripts/precise-pair.py A.json B.json
"""
import json
import statistics
import sys


def load(path):
    with open(path) as f:
        return json.load(f)


def medians(run, series, field):
    anchor = run["context"].get("relative_to", "")
    return {(s["name"], b): s["sub_benchmarks"][b][series][field]
            for s in run["subjects"] if not s["failed"]
            for b in (0, 1) if series != "relative" or s["name"] != anchor}


def kernel_ns_per_iteration(run):
    calibration = run["context"]["calibration"]
    rounds = calibration["per_round_ns"]
    if not rounds:
        return 0.0
    return statistics.median(rounds) / max(calibration["iterations"], 1)


def agreement(a, b, what):
    keys = [k for k in a if k in b and a[k] > 0]
    differences = sorted(abs(b[k] / a[k] - 1.0) * 100.0 for k in keys)
    if not differences:
        return f"{what}: nothing in common"
    within = sum(d <= 1.0 for d in differences)
    return (f"{what}: median difference {statistics.median(differences):.2f}%, "
            f"{within} of {len(differences)} within 1%, worst {differences[-1]:.2f}%")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    runs = [load(path) for path in sys.argv[1:]]
    for path, run in zip(sys.argv[1:], runs):
        c = run["context"]
        processes = c.get("processes", {"count": 1})
        spread = (f", processes {processes['count']} (half-width median "
                  f"{processes.get('median_percent', 0.0):.2f}%, worst "
                  f"{processes.get('worst_percent', 0.0):.2f}%)")
        print(f"{path}: {c['elapsed_seconds']:.1f} s, {c['rounds']} rounds, "
              f"{c['stop_reason']}, {c['subjects_within_target_count']} of "
              f"{len(run['subjects'])} within target, slow rounds "
              f"{c['slow_rounds']['count']}, load {c['load_average_start'][0]:.1f} to "
              f"{c['load_average_end'][0]:.1f}"
              f"{spread if processes['count'] > 1 else ''}")
    a, b = runs
    print(agreement(medians(a, "relative", "median_ratio"),
                    medians(b, "relative", "median_ratio"), "relative figures"))
    scale = 1.0
    if kernel_ns_per_iteration(a) > 0.0 and kernel_ns_per_iteration(b) > 0.0:
        scale = kernel_ns_per_iteration(a) / kernel_ns_per_iteration(b)
    times_b = {k: v * scale for k, v in medians(b, "normalised", "median_ns").items()}
    print(agreement(medians(a, "normalised", "median_ns"), times_b,
                    f"normalised times (B at A's calibration speed, x{scale:.4f})"))
    copies = [{(x["a"], x["b"], x["sub_benchmark"]): x["ratio_b_to_a"]
               for x in run["copy_comparisons"]} for run in runs]
    print(agreement(copies[0], copies[1], "copies' paired ratios"))


if __name__ == "__main__":
    main()
