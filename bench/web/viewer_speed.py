#!/usr/bin/env python3
"""The viewer's speed and memory in headless Chromium, through its test contract (so the same
script measures an older build too):

- first page: from choosing the files to the first page drawn at "fit page" (the next frame
  after the state turns 'ready'), and each page switch (Page Down) likewise, with the
  decode time the page reports, for the pages of testdata/pages encoded with the defaults;
- zoom: one step out at "fit page" until the page is drawn again;
- many files: 200 files of 8192 × 8192 opened at once: the time until every thumbnail is
  drawn, the renderer processes' peak memory, and the main thread's long tasks (over 50 ms).

Prints Markdown.

    python3 bench/web/viewer_speed.py [--native build] [--wasm build-wasm] [--many 200]
"""

from __future__ import annotations

import argparse
import re
import statistics
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests" / "web"))

from browser import chromium, renderer_peak_bytes  # noqa: E402
from decode_speed import read_pbm  # noqa: E402
from large_files import write_large_copies  # noqa: E402
from native import Library  # noqa: E402

# Times from a start mark to the first frame after the page's state turns 'ready', and
# collects the main thread's long tasks.
_INSTRUMENT = """
window.__bench = { start: undefined, end: undefined, long: [] };
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) { window.__bench.long.push(entry.duration); }
}).observe({ type: 'longtask' });
window.addEventListener('change', () => { window.__bench.start = performance.now(); }, true);
new MutationObserver(() => {
  const bench = window.__bench;
  bench.busy = bench.busy || document.body.dataset.state === 'busy';
  if (document.body.dataset.state === 'ready' && bench.start !== undefined && bench.end === undefined) {
    requestAnimationFrame(() => { if (bench.end === undefined) { bench.end = performance.now(); } });
  }
}).observe(document.body, { attributes: true, attributeFilter: ['data-state'] });
"""

# A key, and the time to the page drawn; a key that changes only the canvas's size on screen
# (the page never busy) ends at the next frame.
_PRESS = """
const bench = Object.assign(window.__bench, { start: performance.now(), end: undefined, busy: false });
document.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true }));
requestAnimationFrame(() => { if (!bench.busy && bench.end === undefined) { bench.end = performance.now(); } });
"""


def wait_for(browser, script: str, what: str, seconds: float = 300):
    deadline = time.monotonic() + seconds
    while True:
        value = browser.execute_script(script)
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.01)


def drawn_ms(browser) -> float:
    bench = wait_for(browser, "return window.__bench.end !== undefined && window.__bench", "the page to be drawn")
    return bench["end"] - bench["start"]


def decode_ms(browser) -> float:
    text = browser.find_element("id", "info").text
    found = re.search(r"Decode time\n([\d.]+) ms", text)
    return float(found[1]) if found else float("nan")


def measure_pages(browser, url: str, files: list[Path]) -> dict:
    browser.get(url)
    browser.execute_script(_INSTRUMENT)
    browser.find_element("id", "open").send_keys("\n".join(str(f) for f in files))
    first = drawn_ms(browser)
    first_decode = decode_ms(browser)
    switches = []
    for _ in range(len(files) - 1):
        browser.execute_script(_PRESS, "PageDown")
        switches.append((drawn_ms(browser), decode_ms(browser)))
    browser.execute_script(_PRESS, "0")
    zooms = []
    for _ in range(4):
        browser.execute_script(_PRESS, "-")
        zooms.append(drawn_ms(browser))
    return {"first": first, "first_decode": first_decode, "switches": switches, "zooms": zooms}


def measure_many(url: str, library: Library, count: int, scratch: Path) -> dict:
    paths = write_large_copies(library, scratch, count)
    with chromium() as browser:
        browser.get(url)
        browser.execute_script(_INSTRUMENT)
        browser.find_element("id", "open").send_keys("\n".join(str(p) for p in paths))
        started = time.monotonic()
        wait_for(browser, f"return document.querySelectorAll('#page-list .thumb').length === {count} && "
                 "[...document.querySelectorAll('#page-list .thumb')].every((c) => c.width > 1)",
                 "every thumbnail", seconds=600)
        seconds = time.monotonic() - started
        long_tasks = browser.execute_script("return window.__bench.long")
        return {"seconds": seconds, "peak": renderer_peak_bytes(browser), "long": long_tasks}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native", type=Path, default=SOURCE / "build", help="the native build tree")
    parser.add_argument("--wasm", type=Path, default=SOURCE / "build-wasm", help="the WebAssembly build tree")
    parser.add_argument("--pages", type=Path, default=SOURCE / "testdata" / "pages")
    parser.add_argument("--many", type=int, default=200, help="large files to open at once (0: none)")
    args = parser.parse_args()

    library = Library(args.native / "src" / "libqrb.so")
    url = (args.wasm / "web" / "index.html").resolve().as_uri()
    with tempfile.TemporaryDirectory(prefix="qrb-viewer-bench-") as scratch:
        files = []
        for page in sorted(args.pages.glob("tasn1-*.pbm.gz")):
            width, height, bits = read_pbm(page)
            file = Path(scratch) / (page.name.removesuffix(".pbm.gz") + ".qrb")
            file.write_bytes(library.encode(bits, width, height))
            files.append(file)
        with chromium() as browser:
            version = browser.capabilities.get("browserVersion", "?")
            pages = measure_pages(browser, url, files)
        many = measure_many(url, library, args.many, Path(scratch)) if args.many else None

    totals = [total for total, _ in pages["switches"]]
    after = [total - decode for total, decode in pages["switches"]]
    print(f"Chromium {version}, headless, {len(files)} pages of 2550 × 3300 (300 dpi letter), fit page")
    print()
    print("| measure | median ms | worst ms |")
    print("|---|---:|---:|")
    print(f"| first page shown after opening | {pages['first']:.1f} | |")
    print(f"| page switch, key to page drawn | {statistics.median(totals):.1f} | {max(totals):.1f} |")
    print(f"| page switch after its decode | {statistics.median(after):.1f} | {max(after):.1f} |")
    print(f"| decode in WebAssembly | {statistics.median([d for _, d in pages['switches']]):.1f} | |")
    print(f"| zoom step below 100 %, key to page drawn | {statistics.median(pages['zooms']):.1f} | "
          f"{max(pages['zooms']):.1f} |")
    if many:
        longest = max(many["long"], default=0)
        print()
        print(f"{args.many} files of 8192 × 8192 opened at once: every thumbnail drawn after "
              f"{many['seconds']:.1f} s; renderer peak memory {many['peak'] / 2**20:.0f} MB; "
              f"{len(many['long'])} main-thread tasks over 50 ms (longest {longest:.0f} ms)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
