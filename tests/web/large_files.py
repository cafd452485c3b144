"""Many large files for the viewer's memory test and its benchmark: one page of 8192 × 8192
pixels with lines of "text" (short runs in bands, so the file is small and the page is not),
encoded once and copied."""

from __future__ import annotations

import shutil
from pathlib import Path

import numpy as np

from native import Library


def write_large_copies(library: Library, folder: Path, count: int, side: int = 8192) -> list[Path]:
    rng = np.random.default_rng(7)
    black = np.zeros((side, side), dtype=np.uint8)
    for top in range(200, side - 200, 120):
        for left in range(200, side - 400, 300):
            black[top:top + 30, left:left + int(rng.integers(40, 280))] = 1
    first = folder / "large-000.qrb"
    first.write_bytes(library.encode(np.packbits(black, axis=1).tobytes(), side, side))
    paths = [first] + [folder / f"large-{n:03}.qrb" for n in range(1, count)]
    for path in paths[1:]:
        shutil.copyfile(first, path)
    return paths
