"""qrbtool's JBIG2 PDF pages decoded by pdf.js (Debian's libjs-pdf) in headless Chromium:
the image each page paints, as pdf.js decodes it, must be the page's pixels, every one.
CTest passes QRB_QRBTOOL and QRB_SAMPLES; pdf.js is read from QRB_PDFJS_DIR."""

from __future__ import annotations

import base64
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from browser import chromium, http_server

# The first image the page paints, as pdf.js's worker decodes it: its size, pdf.js's kind
# of image data and the data, base64.
_DECODED_IMAGE = """
const [url, done] = arguments;
pdfjsLib.GlobalWorkerOptions.workerSrc = 'pdf.worker.js';
(async () => {
  const pdf = await pdfjsLib.getDocument(url).promise;
  const page = await pdf.getPage(1);
  const ops = await page.getOperatorList();
  const paint = ops.fnArray.indexOf(pdfjsLib.OPS.paintImageXObject);
  const name = ops.argsArray[paint][0];
  const image = await new Promise(resolve => page.objs.get(name, resolve));
  let text = '';
  for (let i = 0; i < image.data.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, image.data.subarray(i, i + 0x8000));
  }
  done({ width: image.width, height: image.height, kind: image.kind, data: btoa(text) });
})().catch(error => done({ error: String(error) }));
"""


def _path_from(variable: str) -> Path:
    value = os.environ.get(variable)
    if not value:
        pytest.fail(f"{variable} is not set: run the pdf.js test through ctest (label web)")
    return Path(value)


def _pbm_rows(data: bytes) -> tuple[int, int, bytes]:
    magic, width, height, rest = data.split(maxsplit=3)
    assert magic == b"P4"
    return int(width), int(height), rest


def _masked(rows: bytes, width: int, height: int) -> bytes:
    """Rows of (width + 7) // 8 bytes with the bits past the width cleared."""
    stride = (width + 7) // 8
    keep = (0xFF00 >> (width % 8)) & 0xFF if width % 8 else 0xFF
    out = bytearray(rows[:stride * height])
    for y in range(height):
        out[y * stride + stride - 1] &= keep
    return bytes(out)


def test_pdfjs_decodes_every_jbig2_page_to_its_pixels(tmp_path: Path) -> None:
    qrbtool = _path_from("QRB_QRBTOOL")
    samples = sorted(_path_from("QRB_SAMPLES").glob("*.qrb"))
    pdfjs = _path_from("QRB_PDFJS_DIR")
    if not samples:
        pytest.fail("no samples/*.qrb")
    for name in ("pdf.js", "pdf.worker.js"):
        if not (pdfjs / name).is_file():
            pytest.fail(f"{pdfjs / name} is missing: install libjs-pdf (bash scripts/install-deps.sh web)")
        shutil.copy(pdfjs / name, tmp_path / name)
    (tmp_path / "index.html").write_text('<!doctype html><script src="pdf.js"></script>\n')
    for sample in samples:
        subprocess.run([str(qrbtool), "convert", str(sample), "-o", str(tmp_path / f"{sample.stem}.pdf")], check=True)
        subprocess.run([str(qrbtool), "convert", str(sample), "-o", str(tmp_path / f"{sample.stem}.pbm")], check=True)

    with http_server(tmp_path) as url, chromium() as browser:
        browser.set_script_timeout(120)
        browser.get(url + "index.html")
        for sample in samples:
            image = browser.execute_async_script(_DECODED_IMAGE, f"{url}{sample.stem}.pdf")
            assert "error" not in image, f"{sample.name}: {image.get('error')}"
            width, height, black = _pbm_rows((tmp_path / f"{sample.stem}.pbm").read_bytes())
            assert (image["width"], image["height"]) == (width, height), sample.name
            # GRAYSCALE_1BPP: rows of bits, 1 white, as DeviceGray draws the filter's output.
            assert image["kind"] == 1, sample.name
            white = base64.b64decode(image["data"])
            got = _masked(bytes(b ^ 0xFF for b in white), width, height)
            assert got == _masked(black, width, height), f"{sample.name}: pdf.js decodes other pixels"
