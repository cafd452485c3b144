"""Fixtures for the viewer's browser tests. CTest passes where things are:
QRB_WEB_DIR (the built viewer), QRB_LIBRARY (libqrb.so), QRB_SAMPLES, QRB_WEB_ARTEFACTS."""

from __future__ import annotations

import base64
import os
import time
from collections.abc import Iterator
from pathlib import Path

import pytest
from selenium import webdriver
from selenium.webdriver.common.by import By

from browser import chromium, http_server
from native import Library


def _path_from(variable: str) -> Path:
    value = os.environ.get(variable)
    if not value:
        pytest.fail(f"{variable} is not set: run the browser tests through ctest (label web)")
    return Path(value)


@pytest.fixture(scope="session")
def web_dir() -> Path:
    folder = _path_from("QRB_WEB_DIR")
    if not (folder / "index.html").is_file():
        pytest.fail(f"{folder}/index.html is missing: build the viewer "
                    "(cmake --preset wasm && cmake --build --preset wasm)")
    return folder


@pytest.fixture(scope="session")
def library() -> Library:
    return Library(_path_from("QRB_LIBRARY"))


@pytest.fixture(scope="session")
def samples() -> list[Path]:
    found = sorted(_path_from("QRB_SAMPLES").glob("*.qrb"))
    if not found:
        pytest.fail("no samples/*.qrb")
    return found


@pytest.fixture(scope="session")
def artefacts() -> Path:
    folder = _path_from("QRB_WEB_ARTEFACTS")
    folder.mkdir(parents=True, exist_ok=True)
    return folder


@pytest.fixture(scope="session")
def driver(artefacts: Path) -> Iterator[webdriver.Chrome]:
    downloads = artefacts / "downloads"
    downloads.mkdir(exist_ok=True)
    with chromium(downloads=downloads) as browser:
        yield browser


@pytest.fixture(scope="session")
def server_url(web_dir: Path) -> Iterator[str]:
    with http_server(web_dir) as url:
        yield url


# Packs the canvas into 1-bit rows, 1 for black, and counts pixels neither black nor white.
_READ_CANVAS = """
const canvas = document.getElementById('page');
const { width, height } = canvas;
const data = canvas.getContext('2d').getImageData(0, 0, width, height).data;
const stride = (width + 7) >> 3;
const bits = new Uint8Array(stride * height);
let other = 0;
for (let y = 0; y < height; ++y) {
  for (let x = 0; x < width; ++x) {
    const i = (y * width + x) * 4;
    const r = data[i], g = data[i + 1], b = data[i + 2], a = data[i + 3];
    if (a !== 255 || r !== g || g !== b || (r !== 0 && r !== 255)) { ++other; }
    if (r === 0) { bits[y * stride + (x >> 3)] |= 0x80 >> (x & 7); }
  }
}
let text = '';
for (let i = 0; i < bits.length; i += 0x8000) {
  text += String.fromCharCode.apply(null, bits.subarray(i, i + 0x8000));
}
return { width, height, other, bits: btoa(text) };
"""

# The canvas's grey levels (its red channel), and how many pixels are not opaque grey.
_READ_GREY = """
const canvas = document.getElementById('page');
const { width, height } = canvas;
const data = canvas.getContext('2d').getImageData(0, 0, width, height).data;
const grey = new Uint8Array(width * height);
let other = 0;
for (let i = 0; i < grey.length; ++i) {
  const [r, g, b, a] = [data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]];
  if (a !== 255 || r !== g || g !== b) { ++other; }
  grey[i] = r;
}
let text = '';
for (let i = 0; i < grey.length; i += 0x8000) {
  text += String.fromCharCode.apply(null, grey.subarray(i, i + 0x8000));
}
return { width, height, other, grey: btoa(text) };
"""


class Viewer:
    """The page through its test contract."""

    def __init__(self, browser: webdriver.Chrome) -> None:
        self.browser = browser

    def load(self, url: str) -> None:
        self.browser.get(url)
        self.wait(lambda: self.state() == "empty", "the page to start")

    def open(self, *paths: Path) -> None:
        self.browser.find_element(By.ID, "open").send_keys("\n".join(str(p) for p in paths))

    def state(self) -> str:
        return self.browser.execute_script("return document.body.dataset.state")

    def status(self) -> str:
        return self.browser.find_element(By.ID, "status").text

    def wait(self, condition, what: str, seconds: float = 30) -> None:
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                pytest.fail(f"timed out waiting for {what}; state {self.state()!r}, status {self.status()!r}")
            time.sleep(0.05)

    def wait_ready(self) -> None:
        """Waits until the current page is drawn for the zoom and view now."""
        self.wait(lambda: self.state() == "ready", "the page to be drawn")

    def set_zoom(self, percent: float) -> None:
        """Types a zoom level, as a user would, and waits for the page drawn at it."""
        self.browser.execute_script(
            "const field = document.getElementById('zoom-level'); field.value = arguments[0];"
            "field.dispatchEvent(new Event('change'));", str(percent))
        self.wait_ready()

    def wait_shown(self, name: str) -> str:
        """Waits until `name` is the current file and settled; returns the state."""
        self.wait(
            lambda: self.browser.execute_script(
                "return document.body.dataset.current === arguments[0] && "
                "['ready', 'failed'].includes(document.body.dataset.state)", name),
            f"{name} to be shown",
        )
        return self.state()

    def press(self, key: str) -> None:
        self.browser.find_element(By.ID, "view").send_keys(key)

    def click(self, element_id: str) -> None:
        self.browser.find_element(By.ID, element_id).click()

    def canvas(self) -> dict:
        read = self.browser.execute_script(_READ_CANVAS)
        read["bits"] = base64.b64decode(read["bits"])
        return read

    def grey(self) -> dict:
        read = self.browser.execute_script(_READ_GREY)
        read["grey"] = base64.b64decode(read["grey"])
        return read

    def shown_width(self) -> float:
        """The canvas's width on screen, in device pixels."""
        return self.browser.execute_script(
            "return document.getElementById('page').getBoundingClientRect().width * devicePixelRatio")

    def info(self) -> str:
        return self.browser.find_element(By.ID, "info").text


@pytest.fixture
def viewer(driver: webdriver.Chrome) -> Viewer:
    return Viewer(driver)
