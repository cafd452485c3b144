#!/usr/bin/env python3
"""Decode time per shared page in the browser (the viewer's WebAssembly module, in headless
Chromium) against native decode() (qrbtool bench), each page encoded with the library's
defaults. Prints a Markdown table; --screenshot also saves the viewer showing the pages.

    python3 bench/web/decode_speed.py [--native build] [--wasm build-wasm] [--screenshot PNG]
"""

from __future__ import annotations

import argparse
import base64
import gzip
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests" / "web"))

from browser import chromium, http_server  # noqa: E402
from native import Library  # noqa: E402

# Decodes one file again and again in batches of at least 50 ms (the browser's clock is
# coarse); the time per decode of each batch.
_TIME_DECODES = """
const [encoded, batches, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
createQrbModule().then((qrb) => {
  const bytes = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
  const file = qrb._malloc(bytes.length);
  qrb.HEAPU8.set(bytes, file);
  const needed = qrb._malloc(8);
  qrb._qrb_decode_size(file, bytes.length, 0, needed, needed + 4);
  const size = new DataView(qrb.HEAPU8.buffer).getUint32(needed + 4, true);
  const pixels = qrb._malloc(size);
  const decodeOnce = () => qrb._qrb_decode(file, bytes.length, pixels, 0, size, 0, 0);
  let status = decodeOnce();
  let perBatch = 1;
  for (let started = performance.now(); performance.now() - started < 50; ++perBatch) {
    decodeOnce();
  }
  const times = [];
  for (let b = 0; b < batches; ++b) {
    const started = performance.now();
    for (let i = 0; i < perBatch; ++i) {
      decodeOnce();
    }
    times.push((performance.now() - started) / perBatch);
  }
  [pixels, needed, file].forEach((block) => qrb._free(block));
  done({ status, times });
});
"""


def read_pbm(path: Path) -> tuple[int, int, bytes]:
    data = gzip.decompress(path.read_bytes()) if path.suffix == ".gz" else path.read_bytes()
    match = re.match(rb"P4\s+(?:#.*\s+)*(\d+)\s+(\d+)\s", data)
    if not match:
        raise ValueError(f"{path}: not a raw PBM file")
    width, height = int(match[1]), int(match[2])
    return width, height, data[match.end():match.end() + (width + 7) // 8 * height]


def native_best_ms(qrbtool: Path, file: Path, repeat: int) -> float:
    out = subprocess.run([str(qrbtool), "bench", "--repeat", str(repeat), str(file)], check=True,
                         capture_output=True, text=True).stdout
    return float(re.search(r"best ([\d.]+) ms", out)[1])


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native", type=Path, default=SOURCE / "build", help="the native build tree")
    parser.add_argument("--wasm", type=Path, default=SOURCE / "build-wasm", help="the WebAssembly build tree")
    parser.add_argument("--pages", type=Path, default=SOURCE / "testdata" / "pages")
    parser.add_argument("--batches", type=int, default=15, help="timed batches per page (the best counts)")
    parser.add_argument("--screenshot", type=Path, help="save the viewer showing the pages here")
    parser.add_argument("--first", default="tasn1-03", help="the page the screenshot shows, at fit width")
    args = parser.parse_args()

    library = Library(args.native / "src" / "libqrb.so")
    qrbtool = args.native / "tools" / "qrbtool" / "qrbtool"
    rows = []
    with tempfile.TemporaryDirectory(prefix="qrb-wasm-bench-") as scratch, \
            http_server(args.wasm / "web") as url, chromium() as browser:
        browser.set_script_timeout(300)
        browser.get(url + "index.html")
        browser.execute_async_script(
            "const s = document.createElement('script'); s.src = 'qrb-module.js'; "
            "s.onload = arguments[0]; document.head.append(s);")
        files = []
        for page in sorted(args.pages.glob("*.pbm.gz")):
            width, height, bits = read_pbm(page)
            file = Path(scratch) / (page.name.removesuffix(".pbm.gz") + ".qrb")
            file.write_bytes(library.encode(bits, width, height))
            files.append(file)
            timed = browser.execute_async_script(_TIME_DECODES, base64.b64encode(file.read_bytes()).decode(),
                                                 args.batches)
            if timed["status"] != 0:
                raise RuntimeError(f"{file.name}: the module's decode returned status {timed['status']}")
            wasm = min(timed["times"])
            native = native_best_ms(qrbtool, file, 200)
            rows.append((file.stem, width, height, native, wasm, statistics.median(timed["times"])))

        if args.screenshot:
            browser.get(url + "index.html")
            first = [f for f in files if f.stem == args.first]
            opened = first + [f for f in files if f not in first]
            browser.find_element("id", "open").send_keys("\n".join(str(f) for f in opened))
            deadline = time.monotonic() + 30
            while browser.execute_script("return document.body.dataset.state") != "ready":
                if time.monotonic() > deadline:
                    raise RuntimeError("the viewer did not show the first page")
                time.sleep(0.05)
            browser.find_element("id", "fit-width").click()
            browser.execute_script("document.getElementById('view').scrollTo(0, 0)")
            time.sleep(1)  # the thumbnails of the other pages
            browser.save_screenshot(str(args.screenshot))

    print(f"Chromium {browser.capabilities.get('browserVersion', '?')}, best of {args.batches} batches")
    print("| page | size | native ms | WebAssembly ms | median | WebAssembly/native |")
    print("|---|---|---:|---:|---:|---:|")
    for name, width, height, native, wasm, median in rows:
        print(f"| {name} | {width} × {height} | {native:.3f} | {wasm:.3f} | {median:.3f} | {wasm / native:.2f} |")
    total_native = sum(r[3] for r in rows)
    total_wasm = sum(r[4] for r in rows)
    print(f"| **total** | | **{total_native:.2f}** | **{total_wasm:.2f}** | | **{total_wasm / total_native:.2f}** |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
