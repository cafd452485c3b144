"""Archive throughput: files per second of qrb.archive with 1, 2 and 4 local workers.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/archive_bench.py [--files N]

The files are the pages of testdata/pages encoded at the library's defaults, copied to N
files in ten folders; each run converts all of them to PNG into a fresh folder on a local
cluster of worker processes (one thread each) started before the clock, and the time runs
from the first task to the manifest's last line. The cluster's start-up is given apart,
and so is a second run over the same folder, which converts nothing: it checks each output
against the manifest (the source's size, time and SHA-256, the output's SHA-256).
"""

from __future__ import annotations

import argparse
import gzip
import io
import tempfile
import time
from pathlib import Path

import numpy as np
from PIL import Image

import qrb
from qrb.archive import cluster_client, convert_archive

ROOT = Path(__file__).resolve().parents[2]


def make_archive(folder: Path, count: int) -> None:
    pages = []
    for page in sorted((ROOT / "testdata" / "pages").glob("*.pbm.gz")):
        with gzip.open(page) as pbm:
            pages.append(qrb.encode(~np.asarray(Image.open(io.BytesIO(pbm.read())))))
    for i in range(count):
        box = folder / f"box{i % 10}"
        box.mkdir(parents=True, exist_ok=True)
        (box / f"page{i:04}.qrb").write_bytes(pages[i % len(pages)])


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--files", type=int, default=350)
    parser.add_argument("--workers", type=int, nargs="*", default=[1, 2, 4])
    parser.add_argument("--format", default="png")
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        source = Path(scratch) / "archive"
        make_archive(source, arguments.files)
        print(f"| workers | start-up s | {arguments.files} files s | files/s | resume s |")
        print("|---:|---:|---:|---:|---:|")
        for workers in arguments.workers:
            started = time.perf_counter()
            with cluster_client(workers=workers) as client:
                startup = time.perf_counter() - started
                out = Path(scratch) / f"out{workers}"
                started = time.perf_counter()
                summary = convert_archive(
                    [source], out, format=arguments.format, client=client, progress=False
                )
                elapsed = time.perf_counter() - started
                started = time.perf_counter()
                again = convert_archive(
                    [source], out, format=arguments.format, client=client, progress=False
                )
                resume = time.perf_counter() - started
            assert summary.converted == arguments.files and not summary.failed
            assert again.skipped == arguments.files
            rate = arguments.files / elapsed
            print(f"| {workers} | {startup:.2f} | {elapsed:.2f} | {rate:.0f} | {resume:.2f} |")


if __name__ == "__main__":
    main()
