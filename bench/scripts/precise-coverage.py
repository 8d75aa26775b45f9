#!/usr/bin/env python3
"""How often a precise run's intervals hold the next run's medians: over
runs of one build given in the order they ran, for each run k and run k+1,
the share of rows (subject and sub-benchmark, relative figures; the anchor's
own rows left out) where run k's 95% interval holds run k+1's median. Both
intervals side by side: the one for another run (JSON span_ci_*; files of
builds before it have none) and the one within the run (ci_*), each with its
median half-width. The load and time of each run beside it, the totals last.

    bench/scripts/precise-coverage.py [--series relative|normalised|raw] [--parts] RUN.json...

With --parts (files that carry span_parts), also the intervals its parts
would make, each around run k's median: over stretches of time alone, over
processes alone, both without the root of two, and their lasting parts.
"""
import argparse
import json
import math
import statistics

# Half-widths in logarithms from a series' span_parts, one way per name.
PART_WAYS = {
    "stretches x1.41": lambda p: math.sqrt(2) * p["over_time_percent"] / 100,
    "processes x1.41": lambda p: math.sqrt(2) * p["over_processes_percent"] / 100,
    "both, no x1.41": lambda p: math.hypot(p["over_time_percent"], p["over_processes_percent"]) / 100,
    "both x1.41 (stated)": lambda p: math.sqrt(2) * math.hypot(
        p["over_time_percent"], p["over_processes_percent"]) / 100,
    "lasting parts x1.41": lambda p: math.sqrt(2) * math.hypot(
        p["lasting_over_time_percent"], p["lasting_over_processes_percent"]) / 100,
}


def part_coverage(runs, series, median):
    """Per way: rows held, rows, half-widths (percent) over consecutive runs."""
    held = {name: [0, 0, []] for name in PART_WAYS}
    for (_, a), (_, b) in zip(runs, runs[1:]):
        rows_a, rows_b = rows(a, series), rows(b, series)
        for key in sorted(set(rows_a) & set(rows_b)):
            ra = rows_a[key]
            if "span_parts" not in ra:
                continue
            centre, value = ra[median], rows_b[key][median]
            for name, way in PART_WAYS.items():
                half = way(ra["span_parts"])
                held[name][0] += centre * math.exp(-half) <= value <= centre * math.exp(half)
                held[name][1] += 1
                held[name][2].append(100 * math.sinh(half))
    return held


def rows(run, series):
    anchor = run["context"].get("relative_to", "")
    out = {}
    for subject in run["subjects"]:
        if subject["failed"] or (series == "relative" and subject["name"] == anchor):
            continue
        for bench in subject["sub_benchmarks"]:
            out[(subject["name"], bench["name"])] = bench[series]
    return out


def fields(series):
    suffix = "ratio" if series == "relative" else "ns"
    return "median_" + suffix, "ci_low_" + suffix, "ci_high_" + suffix, \
        "span_ci_low_" + suffix, "span_ci_high_" + suffix


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--series", choices=("relative", "normalised", "raw"), default="relative")
    parser.add_argument("--parts", action="store_true")
    parser.add_argument("runs", nargs="+")
    args = parser.parse_args()
    median, low, high, span_low, span_high = fields(args.series)
    runs = []
    for path in args.runs:
        with open(path) as f:
            runs.append((path, json.load(f)))
    total = {"rows": 0, "span": 0, "span_rows": 0, "within": 0}
    span_widths, within_widths = [], []
    print("run k -> run k+1: rows, held by the interval for another run (median half-width), "
          "held by the interval within the run (median half-width); run k's load and seconds")
    for (path_a, a), (path_b, b) in zip(runs, runs[1:]):
        rows_a, rows_b = rows(a, args.series), rows(b, args.series)
        common = sorted(set(rows_a) & set(rows_b))
        span = within = span_rows = 0
        pair_span, pair_within = [], []
        for key in common:
            ra, value = rows_a[key], rows_b[key][median]
            within += ra[low] <= value <= ra[high]
            pair_within.append(ra["half_width_percent"])
            if span_low in ra:
                span_rows += 1
                span += ra[span_low] <= value <= ra[span_high]
                pair_span.append(ra["span_half_width_percent"])
        context = a["context"]
        load = "%.1f to %.1f" % (context["load_average_start"][0], context["load_average_end"][0])
        span_text = ("%d (%.1f%%, +-%.2f%%)" % (span, 100.0 * span / span_rows,
                                                 statistics.median(pair_span))
                     if span_rows else "none")
        print("%s -> %s: %d rows, %s, %d (%.1f%%, +-%.2f%%); load %s, %.0f s" % (
            path_a, path_b, len(common), span_text, within,
            100.0 * within / max(len(common), 1),
            statistics.median(pair_within) if pair_within else 0.0, load,
            context["elapsed_seconds"]))
        total["rows"] += len(common)
        total["span"] += span
        total["span_rows"] += span_rows
        total["within"] += within
        span_widths += pair_span
        within_widths += pair_within
    if total["rows"]:
        span_text = ("%d of %d (%.1f%%, median +-%.2f%%)" % (
            total["span"], total["span_rows"], 100.0 * total["span"] / total["span_rows"],
            statistics.median(span_widths)) if total["span_rows"] else "none")
        print("all: interval for another run %s; within the run %d of %d (%.1f%%, median +-%.2f%%)"
              % (span_text, total["within"], total["rows"],
                 100.0 * total["within"] / total["rows"], statistics.median(within_widths)))

    if args.parts:
        for name, (held, count, widths) in part_coverage(runs, args.series, median).items():
            if count:
                print("  %s: %d of %d (%.1f%%, median +-%.2f%%)" % (
                    name, held, count, 100.0 * held / count, statistics.median(widths)))


if __name__ == "__main__":
    main()
