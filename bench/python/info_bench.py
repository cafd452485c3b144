"""qrb.info and Pillow's Image.open on a large file: time and peak memory.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/info_bench.py [--megabytes N]

Writes a QRB file of N megabytes (default 800: a page's header and coded data, padded
with zeros after them) to a temporary folder, then in a fresh process for each call times
qrb.info(path) and Image.open(path) (which reads the description alone) and reports the
process's peak resident memory (ru_maxrss) beside that of the interpreter with the
package imported and nothing read.
"""

from __future__ import annotations

import argparse
import subprocess
import sys
import tempfile
from pathlib import Path

CALLS = {
    "imported only": "pass",
    "qrb.info(path)": "qrb.info(path)",
    "Image.open(path)": "Image.open(path).size",
}

PROGRAM = """
import resource, sys, time
import numpy as np
from PIL import Image
import qrb, qrb.pillow
path = sys.argv[1]
started = time.perf_counter()
{call}
seconds = time.perf_counter() - started
print(seconds, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=int, default=800)
    arguments = parser.parse_args()
    import numpy as np

    import qrb

    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "large.qrb"
        with open(path, "wb") as file:
            file.write(qrb.encode(np.eye(2000, dtype=bool)))
            chunk = bytes(1 << 20)
            for _ in range(arguments.megabytes):
                file.write(chunk)
        print(f"| call | seconds | peak MB |  ({arguments.megabytes} MB file)")
        print("|---|---:|---:|")
        for name, call in CALLS.items():
            done = subprocess.run(
                [sys.executable, "-c", PROGRAM.format(call=call), str(path)],
                capture_output=True, text=True, check=True,
            )
            seconds, peak_kb = done.stdout.split()
            print(f"| {name} | {float(seconds):.4f} | {int(peak_kb) / 1024:.0f} |")


if __name__ == "__main__":
    main()
