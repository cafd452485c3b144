#!/usr/bin/env python3
"""Decode time per shared page in the browser (the qrb package's decodeBits(), its copies in
and out of the module included, in headless Chromium) against native decode() (qrbtool
bench), each page encoded with the library's defaults. Prints a Markdown table;
--screenshot also saves the viewer showing the pages.

    python3 bench/web/decode_speed.py [--native build] [--wasm build-wasm] [--screenshot PNG]
"""

from __future__ import annotations

import argparse
import base64
import gzip
import re
import shutil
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

# A page of its own that imports the staged package.
_BENCH_PAGE = """<!DOCTYPE html>
<meta charset="utf-8"><title>qrb decode speed</title>
<script type="module">
import * as qrb from './index.js';
import { wasmBase64 } from './wasm.js';
window.qrb = qrb;
// The module alone as well, its decode called straight, to show what the package adds.
const bytes = Uint8Array.from(atob(wasmBase64), (c) => c.charCodeAt(0));
const imports = { env: { emscripten_notify_memory_growth() {} }, wasi_snapshot_preview1: { proc_exit() {} } };
Promise.all([qrb.init(), WebAssembly.instantiate(bytes, imports)]).then(([, { instance }]) => {
  instance.exports._initialize();
  window.module = instance.exports;
  document.title = 'ready';
});
</script>
"""

# Decodes one file again and again in batches of at least 50 ms (the browser's clock is
# coarse); the time per decode of each batch.
_TIME_DECODES = """
const [encoded, batches, alone, done] = [arguments[0], arguments[1], arguments[2], arguments[arguments.length - 1]];
const bytes = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
let status = 'OK';
let decodeOnce = () => {
  try {
    window.qrb.decodeBits(bytes);
  } catch (error) {
    status = error.statusName ?? String(error);
  }
};
if (alone) {
  const m = window.module;
  const { width, height } = window.qrb.info(bytes);
  const stride = (width + 7) >> 3;
  const file = m.qrbjs_alloc(bytes.length);
  new Uint8Array(m.memory.buffer).set(bytes, file);
  const pixels = m.qrbjs_alloc(stride * height);
  const flags = m.qrbjs_decode_black_is_one();
  decodeOnce = () => m.qrbjs_decode(file, bytes.length, pixels, stride, stride * height, flags, 0);
}
decodeOnce();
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
done({ status, times });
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


def measure(browser, url: str, args, library: Library, qrbtool: Path, scratch: Path):
    browser.set_script_timeout(300)
    browser.get(url + "bench.html")
    deadline = time.monotonic() + 30
    while browser.title != "ready":
        if time.monotonic() > deadline:
            raise RuntimeError("the package did not start in the browser")
        time.sleep(0.05)
    rows = []
    files = []
    for page in sorted(args.pages.glob("*.pbm.gz")):
        width, height, bits = read_pbm(page)
        file = scratch / (page.name.removesuffix(".pbm.gz") + ".qrb")
        file.write_bytes(library.encode(bits, width, height))
        files.append(file)
        encoded = base64.b64encode(file.read_bytes()).decode()
        alone = browser.execute_async_script(_TIME_DECODES, encoded, args.batches, True)
        timed = browser.execute_async_script(_TIME_DECODES, encoded, args.batches, False)
        if timed["status"] != "OK":
            raise RuntimeError(f"{file.name}: the package's decode said {timed['status']}")
        native = native_best_ms(qrbtool, file, 200)
        rows.append((file.stem, width, height, native, min(timed["times"]), statistics.median(timed["times"]),
                     min(alone["times"])))
    return rows, files


def screenshot(browser, url: str, files: list[Path], args) -> None:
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
    with tempfile.TemporaryDirectory(prefix="qrb-wasm-bench-") as scratch:
        served = Path(scratch) / "served"
        shutil.copytree(args.wasm / "js" / "package", served)
        (served / "bench.html").write_text(_BENCH_PAGE)
        shutil.copy(args.wasm / "web" / "index.html", served / "index.html")
        with http_server(served) as url, chromium() as browser:
            rows, files = measure(browser, url, args, library, qrbtool, Path(scratch))
            if args.screenshot:
                screenshot(browser, url, files, args)
        version = browser.capabilities.get("browserVersion", "?")

    print(f"Chromium {version}, best of {args.batches} batches")
    print("| page | size | native ms | package ms | median | package/native | module alone ms | alone/native |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for name, width, height, native, wasm, median, alone in rows:
        print(f"| {name} | {width} × {height} | {native:.3f} | {wasm:.3f} | {median:.3f} | {wasm / native:.2f} "
              f"| {alone:.3f} | {alone / native:.2f} |")
    native, wasm, alone = (sum(r[i] for r in rows) for i in (3, 4, 6))
    print(f"| **total** | | **{native:.2f}** | **{wasm:.2f}** | | **{wasm / native:.2f}** | **{alone:.2f}** "
          f"| **{alone / native:.2f}** |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
