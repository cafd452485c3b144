"""The qrb package as its users load it in a browser, without a bundler: imported by a
page's module script and by a module Web Worker, served from the staged package folder."""

from __future__ import annotations

import base64
import shutil

from browser import http_server

_PAGE = """<!DOCTYPE html>
<meta charset="utf-8"><title>qrb package</title>
<script type="module">
import { init, decode, info } from './index.js';
window.usePackage = async (encoded) => {
  const bytes = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
  await init();
  const image = decode(bytes);
  const worker = new Worker('worker.js', { type: 'module' });
  const fromWorker = await new Promise((resolve) => {
    worker.onmessage = (event) => resolve(event.data);
    worker.postMessage(bytes);
  });
  return { page: [image instanceof ImageData, image.width, image.height, info(bytes).orientationText], fromWorker };
};
document.title = 'ready';
</script>
"""

_WORKER = """
import { init, decodeBits, decode } from './index.js';
self.onmessage = async (event) => {
  await init();
  const bits = decodeBits(event.data);
  const image = decode(event.data, { width: 10, height: 10 });
  let black = 0;
  for (const byte of bits.data) { for (let b = byte; b; b &= b - 1) { ++black; } }
  self.postMessage([image instanceof ImageData, bits.width, bits.height, black]);
};
"""


def test_the_package_loads_in_a_page_and_a_module_worker(driver, web_dir, samples, library, tmp_path):
    served = tmp_path / "served"
    shutil.copytree(web_dir.parent / "js" / "package", served)
    (served / "index.html").write_text(_PAGE)
    (served / "worker.js").write_text(_WORKER)
    sample = next(s for s in samples if s.name.startswith("tasn1-01"))
    expected = library.decode(sample.read_bytes())
    black = sum(bin(byte).count("1") for byte in expected.bits)
    with http_server(served) as url:
        driver.get(url + "index.html")
        driver.set_script_timeout(60)
        used = driver.execute_async_script(
            "window.usePackage(arguments[0]).then(arguments[arguments.length - 1]);",
            base64.b64encode(sample.read_bytes()).decode())
    assert used["page"] == [True, expected.width, expected.height, "stored top-down"]
    assert used["fromWorker"] == [True, expected.width, expected.height, black]
