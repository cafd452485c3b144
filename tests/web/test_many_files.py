"""Two hundred pages of 8192 × 8192 pixels: the page list fills, every file gets its
thumbnail, and the peak memory of the browser's renderers (the page and its worker; the
processes summed) stays under 768 MB, 450 to 490 MB measured: the files are kept compressed,
a few pages packed, the thumbnails small (the viewer before this held every page as RGBA,
256 MB each). A browser of its own, so that the peak is this test's alone."""

from __future__ import annotations

from pathlib import Path

from selenium.webdriver.common.by import By

from browser import chromium, renderer_peak_bytes
from conftest import Viewer
from large_files import write_large_copies

kFiles = 200
kSide = 8192
kPeakBound = 768 * 1024 * 1024


def test_two_hundred_large_pages_stay_within_the_memory_bound(web_dir, library, tmp_path):
    paths = write_large_copies(library, tmp_path, kFiles, kSide)
    with chromium() as browser:
        check_many_files(Viewer(browser), web_dir, paths)


def check_many_files(viewer: Viewer, web_dir: Path, paths: list[Path]) -> None:
    first = paths[0]
    viewer.load((web_dir / "index.html").resolve().as_uri())
    viewer.open(*paths)
    viewer.wait(lambda: viewer.browser.execute_script("return document.body.dataset.opened") == str(kFiles),
                f"all {kFiles} files to be read", seconds=240)
    assert viewer.wait_shown(first.name) == "ready"
    thumbs = viewer.browser.execute_script(
        "return [...document.querySelectorAll('#page-list .thumb')].map((c) => [c.width, c.height])")
    assert len(thumbs) == kFiles and all(size == [96, 96] for size in thumbs)
    assert not viewer.browser.find_elements(By.CSS_SELECTOR, "#page-list li.failed")
    peak = renderer_peak_bytes(viewer.browser)
    print(f"renderer peak memory with {kFiles} pages of {kSide} × {kSide}: {peak / 2**20:.0f} MB")
    assert 0 < peak < kPeakBound
