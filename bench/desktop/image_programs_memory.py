"""Peak memory and time of ImageMagick and libvips reading QRB pages through the coder and
the loader module: a sample converted and thumbnailed, and a page of 65,535 x 65,535
pixels (tests/desktop/files/page-65535-square.qrb) thumbnailed whole (refused: over the
pixel limit) and with the shrink on load at several factors.

Runs the programs found on PATH with the environment it is given: with the packages
installed, nothing more; with a scratch install or unpacked packages, set
MAGICK_CODER_MODULE_PATH, MAGICK_CONFIGURE_PATH and VIPSHOME as docs/desktop.md says.

    python3 bench/desktop/image_programs_memory.py
"""

from __future__ import annotations

import os
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "samples"
HUGE_PAGE = ROOT / "tests/desktop/files/page-65535-square.qrb"


def measure(command: list[str]) -> tuple[int, int, float]:
    """Exit status, peak resident kilobytes and seconds of one run of `command`."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss, time.perf_counter() - start


def main() -> None:
    with tempfile.TemporaryDirectory() as scratch:
        folder = Path(scratch)
        huge = HUGE_PAGE
        page = SAMPLES / "tasn1-01-mw0.qrb"
        commands = [
            ["convert", str(page), str(folder / "page.png")],
            ["vips", "copy", str(page), str(folder / "page.png")],
            ["vipsthumbnail", str(page), "-s", "256", "-o", str(folder / "page-thumbnail.png")],
            ["vipsthumbnail", str(huge), "-s", "256", "-o", str(folder / "huge-thumbnail.png")],
        ] + [
            ["vipsthumbnail", f"{huge}[shrink={factor}]", "-s", "256", "-o", str(folder / "huge-thumbnail.png")]
            for factor in (16, 64, 128, 256)
        ]
        print(f"{'status':>6} {'peak kB':>9} {'s':>6}  command")
        for command in commands:
            status, peak, seconds = measure(command)
            shown = " ".join(part.replace(str(folder) + "/", "").replace(str(SAMPLES) + "/", "")
                             .replace(str(HUGE_PAGE.parent) + "/", "") for part in command)
            print(f"{status:>6} {peak:>9} {seconds:>6.2f}  {shown}")


if __name__ == "__main__":
    main()
