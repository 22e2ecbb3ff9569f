#!/usr/bin/env python3
"""Start-up of jobcollector-cli to its first request.

Listens on a port of 127.0.0.1 and runs `jobcollector-cli crawl` against it 30 times, taking the
time from starting the process to the connection of its first request arriving (the listener
then closes it, so the crawl ends at once). Baseline: the same for the curl tool asking the same
address. Prints min / median / max of each and the ratio of the medians.
Goal: the command line's median under 50 ms.

Usage: cli_startup_bench.py <jobcollector-cli> [runs]
"""

import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

LIST = "/list/120000,000000,0000,00,9,99,none,2,1.html"


def first_request_ms(command, listener):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    connection, _ = listener.accept()
    elapsed = (time.perf_counter() - start) * 1000.0
    connection.close()
    # Later connections (the crawl's second try of page 1) are closed too until it ends.
    listener.settimeout(0.05)
    while process.poll() is None:
        try:
            listener.accept()[0].close()
        except socket.timeout:
            pass
    listener.settimeout(None)
    return elapsed


def figures(name, times):
    print(f"{name:24s} min {min(times):6.1f} ms  median {statistics.median(times):6.1f} ms  max {max(times):6.1f} ms")


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    with tempfile.TemporaryDirectory() as scratch:
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        host = f"127.0.0.1:{listener.getsockname()[1]}"
        env_dirs = ["--data-dir", os.path.join(scratch, "data")]
        cli, curl = [], []
        for i in range(runs):
            out = os.path.join(scratch, f"run{i}.txt")
            cli.append(first_request_ms([program, "--site", host, "--max-pause-ms", "0", *env_dirs, "crawl", "none",
                                         "-o", out, "--force"], listener))
            curl.append(first_request_ms(["curl", "-sk", "-o", "/dev/null", f"https://{host}{LIST}"], listener))
        listener.close()
    figures("jobcollector-cli", cli)
    figures("curl (baseline)", curl)
    print(f"ratio of medians: {statistics.median(cli) / statistics.median(curl):.2f} x curl; "
          f"goal: median under 50 ms: {'met' if statistics.median(cli) < 50 else 'NOT met'}")


if __name__ == "__main__":
    main()
