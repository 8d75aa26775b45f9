#!/usr/bin/env python3
"""Wall time of Validate All (skavix validate --no-file) at several --jobs
settings, measured side by side: every round runs each setting once, in the
order given, so that the machine's load falls on all of them alike. Prints
each run, then per setting the median, the spread (min..max) and the ratio to
the first setting's median, with the load average before and after.

    bench/scripts/validate-jobs-times.py [--rounds 3] [--skavix PATH] JOBS...
    (JOBS: numbers, or "all" for the default of every processor)
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--skavix", default=os.path.join(here, "../../build/src/cli/skavix"))
    parser.add_argument("jobs", nargs="+")
    args = parser.parse_args()
    times = {jobs: [] for jobs in args.jobs}
    print(f"processors allowed: {len(os.sched_getaffinity(0))}, load before: {load()}", flush=True)
    with tempfile.TemporaryDirectory() as folder:
        for round_number in range(args.rounds):
            for jobs in args.jobs:
                command = [args.skavix, "validate", "--no-file", "--format", "csv"]
                if jobs != "all":
                    command += ["--jobs", jobs]
                start = time.monotonic()
                done = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, check=False)
                seconds = time.monotonic() - start
                if done.returncode != 0:
                    sys.exit(f"{' '.join(command)} ended with {done.returncode}")
                times[jobs].append(seconds)
                print(f"round {round_number + 1} --jobs {jobs}: {seconds:.1f} s "
                      f"(load {load()})", flush=True)
    base = statistics.median(times[args.jobs[0]])
    print(f"load after: {load()}")
    print("jobs\truns\tmedian s\tmin..max s\tratio to --jobs " + args.jobs[0])
    for jobs, runs in times.items():
        median = statistics.median(runs)
        print(f"{jobs}\t{len(runs)}\t{median:.1f}\t{min(runs):.1f}..{max(runs):.1f}\t"
              f"{median / base:.2f}")


if __name__ == "__main__":
    main()
