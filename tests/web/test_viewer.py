"""The viewer in headless Chromium, from disk and from a local server: pixels against the
library's own decode, orientation, damaged and foreign files, zoom, pan, keys, drop, PNG."""

from __future__ import annotations

import base64
import subprocess
from pathlib import Path

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import find_tool
from native import QRB_TRUNCATED


def page_url(how: str, web_dir: Path, server_url: str) -> str:
    return (web_dir / "index.html").resolve().as_uri() if how == "disk" else server_url + "index.html"


def assert_same_image(viewer, expected) -> None:
    shown = viewer.canvas()
    assert (shown["width"], shown["height"]) == (expected.width, expected.height)
    assert shown["other"] == 0, "pixels neither black (0,0,0) nor white (255,255,255)"
    if shown["bits"] != expected.bits:
        stride = (expected.width + 7) // 8
        row = next(y for y in range(expected.height)
                   if shown["bits"][y * stride:(y + 1) * stride] != expected.bits[y * stride:(y + 1) * stride])
        pytest.fail(f"the canvas differs from the library's decode from row {row}")


@pytest.mark.parametrize("how", ["disk", "server"])
def test_every_sample_shows_the_librarys_pixels(how, viewer, web_dir, server_url, samples, library):
    viewer.load(page_url(how, web_dir, server_url))
    viewer.open(*samples)
    for index, sample in enumerate(samples):
        if index > 0:
            viewer.press(Keys.PAGE_DOWN)
        assert viewer.wait_shown(sample.name) == "ready"
        assert len(viewer.browser.find_elements(By.CSS_SELECTOR, "#page-list li")) == len(samples)
        viewer.press("1")
        expected = library.decode(sample.read_bytes())
        assert viewer.shown_width() == pytest.approx(expected.width, abs=1)
        assert_same_image(viewer, expected)
        assert f"{expected.width} × {expected.height}" in viewer.status()


def test_a_page_stored_bottom_up_is_shown_upright(viewer, web_dir, server_url, library, tmp_path):
    # A black block at the top left, nowhere else: upside down it would be at the bottom.
    width, height = 200, 120
    stride = (width + 7) // 8
    bits = bytearray(stride * height)
    for y in range(20):
        bits[y * stride:y * stride + 5] = b"\xff" * 5
    path = tmp_path / "bottom-up.qrb"
    file = library.encode(bytes(bits), width, height, orientation=4)
    path.write_bytes(file)

    viewer.load(page_url("disk", web_dir, server_url))
    viewer.open(path)
    assert viewer.wait_shown(path.name) == "ready"
    shown = viewer.canvas()
    assert shown["bits"] == bytes(bits)
    info = viewer.info()
    coded = f"{len(file) - 24:,} bytes (file {len(file):,})"
    bits_per_pixel = f"{(len(file) - 24) * 8 / (width * height):.4f}"
    for fact in ("200 × 120 pixels", "4: stored bottom-up", "1 is black", "ModeWord\n0;", coded, bits_per_pixel,
                 "Decode time"):
        assert fact in info


def test_damaged_and_foreign_files_say_so_and_the_rest_stay_usable(viewer, web_dir, server_url, samples,
                                                                   library, tmp_path):
    whole = samples[0].read_bytes()
    cut = tmp_path / "cut.qrb"
    cut.write_bytes(whole[:24 + (len(whole) - 24) * 2 // 5])
    picture = tmp_path / "picture.qrb"
    picture.write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4)
    tiny = tmp_path / "tiny.qrb"
    tiny.write_bytes(b"QRB")
    # A real file whose header claims 65,535 × 65,535 pixels (width and height at 16 and 18).
    huge = tmp_path / "huge.qrb"
    huge.write_bytes(whole[:16] + b"\xff\xff\xff\xff" + whole[20:])
    expected = library.decode(cut.read_bytes())
    assert expected.status == QRB_TRUNCATED

    viewer.load(page_url("disk", web_dir, server_url))
    viewer.open(cut, picture, tiny, huge, samples[1])
    assert viewer.wait_shown(cut.name) == "ready"
    assert viewer.status() == f"cut.qrb: truncated: {expected.rows_decoded} of {expected.height} rows recovered"
    assert_same_image(viewer, expected)

    for refused, why in (
        (picture, "not a QRB file"),
        (tiny, "not a QRB file (shorter than a QRB header)"),
        (huge, "cannot be shown: more than 64 million pixels (65535 × 65535)"),
    ):
        viewer.press(Keys.ARROW_RIGHT)
        assert viewer.wait_shown(refused.name) == "failed"
        assert viewer.status() == f"{refused.name}: {why}"
    failed = viewer.browser.find_elements(By.CSS_SELECTOR, "#page-list li.failed")
    assert len(failed) == 3

    viewer.press(Keys.ARROW_RIGHT)
    assert viewer.wait_shown(samples[1].name) == "ready"
    assert_same_image(viewer, library.decode(samples[1].read_bytes()))


def test_zoom_pan_and_page_keys(viewer, web_dir, server_url, samples, library, artefacts):
    # The two largest, which overflow the view at 100 %.
    samples = sorted(samples, key=lambda path: -len(library.decode(path.read_bytes()).bits))[:2]
    viewer.load(page_url("disk", web_dir, server_url))
    viewer.open(*samples)
    assert viewer.wait_shown(samples[0].name) == "ready"
    width = library.decode(samples[0].read_bytes()).width
    view = viewer.browser.find_element(By.ID, "view")
    room = viewer.browser.execute_script("return [arguments[0].clientWidth, arguments[0].clientHeight]", view)

    viewer.press("1")
    assert viewer.shown_width() == pytest.approx(width, abs=1)
    viewer.press("-")
    assert viewer.shown_width() == pytest.approx(width / 1.25, rel=0.01)
    viewer.press("+")
    viewer.press("+")
    assert viewer.shown_width() == pytest.approx(width * 1.25, rel=0.01)
    viewer.click("fit-width")
    assert viewer.shown_width() < room[0] <= viewer.shown_width() + 40
    viewer.press("0")
    rect = viewer.browser.execute_script("return document.getElementById('page').getBoundingClientRect()")
    assert rect["width"] <= room[0] and rect["height"] <= room[1]
    viewer.browser.save_screenshot(str(artefacts / "viewer.png"))

    # Dragging pans the page at 100 %; scrolling does too.
    viewer.press("1")
    scroll = "return [arguments[0].scrollLeft, arguments[0].scrollTop]"
    before = viewer.browser.execute_script(scroll, view)
    ActionChains(viewer.browser).move_to_element(view).click_and_hold().move_by_offset(-120, -200).release().perform()
    dragged = viewer.browser.execute_script(scroll, view)
    assert (dragged[0] - before[0], dragged[1] - before[1]) == (120, 200)
    viewer.browser.execute_script("arguments[0].scrollBy(0, 300)", view)
    assert viewer.browser.execute_script(scroll, view)[1] == dragged[1] + 300

    # The next page keeps the zoom; the keys go back and forth, and stop at the ends.
    viewer.press(Keys.PAGE_DOWN)
    assert viewer.wait_shown(samples[1].name) == "ready"
    assert viewer.shown_width() == pytest.approx(library.decode(samples[1].read_bytes()).width, abs=1)
    viewer.press(Keys.PAGE_DOWN)
    assert viewer.wait_shown(samples[1].name) == "ready"
    for key in (Keys.PAGE_UP, Keys.ARROW_LEFT):
        viewer.press(key)
        assert viewer.wait_shown(samples[0].name) == "ready"


def test_a_dropped_file_is_shown_and_saved_as_png(viewer, web_dir, server_url, samples, library, artefacts):
    sample = samples[-1]
    viewer.load(page_url("server", web_dir, server_url))
    viewer.browser.execute_script(
        """
        const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));
        const files = new DataTransfer();
        files.items.add(new File([bytes], arguments[0]));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
        """,
        sample.name, base64.b64encode(sample.read_bytes()).decode())
    assert viewer.wait_shown(sample.name) == "ready"

    saved = artefacts / "downloads" / (sample.stem + ".png")
    saved.unlink(missing_ok=True)
    viewer.click("save")
    viewer.wait(saved.is_file, f"{saved.name} to be saved", seconds=15)
    ppm = subprocess.run([find_tool("pngtopnm"), str(saved)], check=True, capture_output=True).stdout
    expected = library.decode(sample.read_bytes())
    header = f"P6\n{expected.width} {expected.height}\n255\n".encode()
    assert ppm.startswith(header)
    rgb = ppm[len(header):]
    stride = (expected.width + 7) // 8
    black = bytes(
        rgb[3 * (y * expected.width + x)] == 0 for y in range(0, expected.height, 7) for x in range(expected.width))
    want = bytes(
        (expected.bits[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1
        for y in range(0, expected.height, 7) for x in range(expected.width))
    assert black == want
