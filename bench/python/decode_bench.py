"""qrb.decode against the C++ decode() on the shared pages, and decoding from a thread pool.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/decode_bench.py [--repeat N]

Every page of testdata/pages is encoded with qrb.encode() at the library's defaults. The
C++ times are `qrbtool bench`'s (qrb::decode() from memory into a reused bitmap); the
Python ones time qrb.decode() on the same bytes, the same number of times, and then
qrb.decode(...).array (the page unpacked to a numpy bool array). Best and median of the
runs, in milliseconds. Run it on an idle machine, pinned to one core (taskset -c N).
"""

from __future__ import annotations

import argparse
import gzip
import io
import re
import statistics
import subprocess
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
from PIL import Image

import qrb

ROOT = Path(__file__).resolve().parents[2]


def timings(call, repeat: int) -> tuple[float, float]:
    call()
    runs = []
    for _ in range(repeat):
        started = time.perf_counter()
        call()
        runs.append(time.perf_counter() - started)
    return min(runs) * 1e3, statistics.median(runs) * 1e3


def cpp_timings(qrbtool: str, files: list[Path], repeat: int) -> dict[str, tuple[float, float]]:
    report = subprocess.run([qrbtool, "bench", "--repeat", str(repeat), *map(str, files)],
                            check=True, capture_output=True, text=True).stdout
    found = {}
    for line in report.splitlines():
        match = re.match(r"(.*): .* best ([\d.]+) ms, median ([\d.]+) ms", line)
        if match and not line.startswith("total"):
            found[Path(match.group(1)).stem] = (float(match.group(2)), float(match.group(3)))
    return found


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--repeat", type=int, default=200)
    parser.add_argument("--qrbtool", default=str(ROOT / "build" / "tools" / "qrbtool" / "qrbtool"))
    parser.add_argument("--threads", type=int, nargs="*", default=[1, 2, 4])
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        files = []
        for page in sorted((ROOT / "testdata" / "pages").glob("*.pbm.gz")):
            with gzip.open(page) as pbm:
                pixels = ~np.asarray(Image.open(io.BytesIO(pbm.read())))
            path = Path(folder) / (page.name.removesuffix(".pbm.gz") + ".qrb")
            path.write_bytes(qrb.encode(pixels))
            files.append(path)
        cpp = cpp_timings(arguments.qrbtool, files, arguments.repeat)

        print("| page | C++ decode() ms | qrb.decode ms | binding adds | with .array ms |")
        print("|---|---:|---:|---:|---:|")
        totals = np.zeros(3)
        for path in files:
            data = path.read_bytes()
            best, _ = timings(lambda: qrb.decode(data), arguments.repeat)
            with_array, _ = timings(lambda: qrb.decode(data).array, arguments.repeat)
            native = cpp[path.stem][0]
            totals += (native, best, with_array)
            added = (best / native - 1) * 100
            print(f"| {path.stem} | {native:.3f} | {best:.3f} | {added:+.1f} % "
                  f"| {with_array:.3f} |")
        print(f"| **total** | **{totals[0]:.2f}** | **{totals[1]:.2f}** | "
              f"**{(totals[1] / totals[0] - 1) * 100:+.1f} %** | **{totals[2]:.2f}** |")

        work = [path.read_bytes() for path in files] * 20
        print()
        print("| threads | pages/s (qrb.decode, GIL released) |")
        print("|---:|---:|")
        for threads in arguments.threads:
            with ThreadPoolExecutor(max_workers=threads) as pool:
                list(pool.map(qrb.decode, work[:threads]))
                started = time.perf_counter()
                list(pool.map(qrb.decode, work))
                elapsed = time.perf_counter() - started
            print(f"| {threads} | {len(work) / elapsed:.0f} |")


if __name__ == "__main__":
    main()
