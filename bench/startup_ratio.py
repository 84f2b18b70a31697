#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How long a whole `panelhost run` of bench/one_pass.panel takes against /bin/true.

Both are started in turn, A B A B ..., pinned to one core, after a warm-up; each run's wall time
is taken from its start to its reaping and its CPU time from the kernel's accounting of it. The
ratios A/B pair by pair are printed as min, median and max, so a drift of the machine's speed
cancels out. Usage: bench/startup_ratio.py [PANELHOST] [--runs N] [--core N]
"""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(argv, core):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.sched_setaffinity(0, {core})
            null = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(null, fd)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} exited {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default = os.path.join(HERE, "..", "build", "native", "host", "cli", "panelhost")
    parser.add_argument("panelhost", nargs="?", default=default)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--core", type=int, default=min(os.sched_getaffinity(0)))
    options = parser.parse_args()
    run = [os.path.abspath(options.panelhost), "run", os.path.join(HERE, "one_pass.panel")]
    true = ["/bin/true"]
    os.sched_setaffinity(0, {options.core})
    for _ in range(3):  # warm-up: the files in the page cache, the loader's cache read
        timed(run, options.core)
        timed(true, options.core)
    rows = {"wall": [], "cpu": []}
    walls = []
    for _ in range(options.runs):
        a_wall, a_cpu = timed(run, options.core)
        b_wall, b_cpu = timed(true, options.core)
        walls.append(a_wall)
        rows["wall"].append(a_wall / b_wall)
        if b_cpu > 0:
            rows["cpu"].append(a_cpu / b_cpu)
    print(f"panelhost run one_pass.panel vs /bin/true, {options.runs} pairs on core {options.core}")
    print(f"run wall ms        min {min(walls) * 1e3:7.2f}  median {statistics.median(walls) * 1e3:7.2f}")
    for name, ratios in rows.items():
        if ratios:
            print(f"A/B {name:4}           min {min(ratios):7.2f}  median "
                  f"{statistics.median(ratios):7.2f}  max {max(ratios):7.2f}")


if __name__ == "__main__":
    main()
