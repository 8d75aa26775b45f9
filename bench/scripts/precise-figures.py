#!/usr/bin/env python3
"""Figures of precise runs (skavix precise --format json), raw and normalised
side by side: how many candidates reach an interval half-width of at most
TARGET percent in both sub-benchmarks, the median half-width, and split-half
agreement (medians of the odd and of the even rounds within 1%).

    bench/scripts/precise-figures.py RUN.json [RUN.json ...] [--target 1]
"""
import base64
import json
import statistics
import struct
import sys
import zlib


def unpacked(text):
    """The samples of a series packed as version 3 writes them (base64 of a
    packing byte, the unpacked length and a zlib stream; see docs/precise.md)."""
    data = base64.b64decode(text)
    at = 1
    while data[at] & 0x80:
        at += 1
    payload = zlib.decompress(data[at + 1:])
    if data[0] == 2:
        count, at = varints(payload, 1)
        return list(struct.unpack_from("<%dd" % count, payload, at))
    rate, rest = varints(payload, 1)
    calls = struct.unpack_from("<d", payload, rest)[0]
    numbers, _ = varints(payload, None, rest + 8)
    base, count, ticks = numbers[0], numbers[1], numbers[2:]
    return [(t + base) / rate * 1e9 / calls for t in ticks[:count]]


def varints(data, count, at=0):
    """count variable-length integers from at (all to the end for None), and
    where they end; one alone is returned as itself."""
    out, value, shift = [], 0, 0
    while at < len(data) and (count is None or len(out) < count):
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            out.append(value)
            value, shift = 0, 0
    return (out[0] if count == 1 else out), at


def samples_ns(context, subject, measurement, series):
    """A series' samples in ns per call: written so, packed (raw, from version
    3 on), or as the counter's ticks of every sample (raw, version 2); None
    where the file derives them on reading (normalised, from version 2 on)."""
    found = measurement[series]
    if "samples_ns" in found:
        return found["samples_ns"]
    if "samples_packed" in found:
        return unpacked(found["samples_packed"])
    if "samples_ticks" not in found:
        return None
    b = [d["name"] for d in context["sub_benchmarks"]].index(measurement["name"])
    calls = (context["sub_benchmarks"][b]["passes_per_sample"]
             * context["sub_benchmarks"][b]["calls_per_pass"])
    rate = context["sample_ticks_per_second"]
    base = found.get("ticks_base", 0)
    return [(t + base) / rate * 1e9 / calls for t in found["samples_ticks"]]


def figures(path, target):
    with open(path) as f:
        run = json.load(f)
    context = run["context"]
    subjects = [s for s in run["subjects"] if not s["failed"]]
    out = {"file": path, "rounds": context["rounds"], "subjects": len(subjects),
           "calibration_cv_percent": round(context["calibration"]["cv_percent"], 2),
           "load": (context["load_average_start"][0], context["load_average_end"][0])}
    for series in ("raw", "normalised"):
        widths = [max(m[series]["half_width_percent"] for m in s["sub_benchmarks"])
                  for s in subjects]
        agree = 0
        derived = False
        for s in subjects:
            worst = 0.0
            for m in s["sub_benchmarks"]:
                samples = samples_ns(context, s, m, series)
                if samples is None:
                    derived = True
                    continue
                rounds = (s["rounds"] if "rounds" in s else
                          [r for g in s["round_ranges"]
                           for r in range(g[0], g[1] + 1, g[2] if len(g) == 3 else 1)])
                odd = [v for v, r in zip(samples, rounds) if r % 2 == 1]
                even = [v for v, r in zip(samples, rounds) if r % 2 == 0]
                if odd and even:
                    a, b = statistics.median(odd), statistics.median(even)
                    worst = max(worst, 100 * abs(b / a - 1))
            agree += worst <= 1.0
        out[series] = {
            f"within_{target:g}_percent": f"{sum(w <= target for w in widths)}/{len(widths)}",
            "median_half_width_percent": round(statistics.median(widths), 3),
            "worst_half_width_percent": round(max(widths), 3),
            "split_half_within_1_percent":
                "n/a (derived on reading)" if derived else f"{agree}/{len(subjects)}",
        }
    return out


def main():
    args = sys.argv[1:]
    target = 1.0
    if "--target" in args:
        at = args.index("--target")
        target = float(args[at + 1])
        del args[at:at + 2]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    for path in args:
        print(json.dumps(figures(path, target)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
