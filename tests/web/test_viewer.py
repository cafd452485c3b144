"""The viewer in headless Chromium, from disk and from a local server: pixels at 100 %
against the library's own decode and area-averaged below it, orientation and view turns,
damaged and foreign files, zoom, pan, keys, drop, PNG, print."""

from __future__ import annotations

import base64
import re
import subprocess
from pathlib import Path

import numpy as np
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


def black_array(decoded) -> np.ndarray:
    """The decoded page as a height × width array of 1 (black) and 0."""
    stride = (decoded.width + 7) // 8
    rows = np.frombuffer(decoded.bits, dtype=np.uint8).reshape(decoded.height, stride)
    return np.unpackbits(rows, axis=1)[:, :decoded.width].astype(np.float64)


def coverage(source: int, target: int) -> np.ndarray:
    """target × source: how much of each source pixel each target pixel covers, in its units."""
    scale = source / target
    edges = np.arange(target + 1) * scale
    pixels = np.arange(source)
    return np.clip(np.minimum(edges[1:, None], pixels + 1) - np.maximum(edges[:-1, None], pixels), 0, None)


def area_averaged(decoded, width: int, height: int) -> np.ndarray:
    """The grey level of each screen pixel: white less the mean of the page pixels it covers."""
    black = coverage(decoded.height, height) @ black_array(decoded) @ coverage(decoded.width, width).T
    return 255 * (1 - black / ((decoded.width / width) * (decoded.height / height)))


def make_file(library, tmp_path: Path, name: str, black: np.ndarray, orientation: int = 1) -> Path:
    path = tmp_path / name
    height, width = black.shape
    path.write_bytes(library.encode(np.packbits(black.astype(np.uint8), axis=1).tobytes(), width, height,
                                    orientation=orientation))
    return path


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
        viewer.wait_ready()
        expected = library.decode(sample.read_bytes())
        assert viewer.shown_width() == pytest.approx(expected.width, abs=1)
        assert_same_image(viewer, expected)
        assert f"{expected.width} × {expected.height}" in viewer.status()


def test_below_100_percent_each_screen_pixel_is_the_mean_of_the_page_pixels_it_covers(
        viewer, web_dir, server_url, samples, library):
    dither = next(s for s in samples if s.name.startswith("rose-dither"))
    letter = next(s for s in samples if s.name.startswith("tasn1-01"))
    viewer.load(page_url("disk", web_dir, server_url))
    viewer.open(dither, letter)
    for sample, zoom in ((dither, 25), (letter, 25), (letter, "fit page")):
        viewer.wait_shown(sample.name)
        if zoom == "fit page":
            viewer.press("0")
            viewer.wait_ready()
        else:
            viewer.set_zoom(zoom)
        shown = viewer.grey()
        decoded = library.decode(sample.read_bytes())
        if zoom == 25:
            assert (shown["width"], shown["height"]) == (round(decoded.width / 4), round(decoded.height / 4))
        assert shown["width"] == pytest.approx(viewer.shown_width(), abs=1)
        assert shown["other"] == 0
        grey = np.frombuffer(shown["grey"], dtype=np.uint8).reshape(shown["height"], shown["width"])
        worst = np.abs(grey - area_averaged(decoded, shown["width"], shown["height"])).max()
        assert worst <= 1, f"{sample.name} at {zoom}: {worst:.1f} grey levels off"
        viewer.press(Keys.PAGE_DOWN)


def test_a_page_stored_bottom_up_is_shown_upright(viewer, web_dir, server_url, library, tmp_path):
    # A black block at the top left, nowhere else: upside down it would be at the bottom.
    black = np.zeros((120, 200))
    black[:20, :40] = 1
    path = make_file(library, tmp_path, "bottom-up.qrb", black, orientation=4)
    file = path.read_bytes()

    viewer.load(page_url("disk", web_dir, server_url))
    viewer.open(path)
    assert viewer.wait_shown(path.name) == "ready"
    viewer.press("1")
    viewer.wait_ready()
    assert viewer.canvas()["bits"] == np.packbits(black.astype(np.uint8), axis=1).tobytes()
    info = viewer.info()
    coded = f"{len(file) - 24:,} bytes (file {len(file):,})"
    bits_per_pixel = f"{(len(file) - 24) * 8 / (200 * 120):.4f}"
    for fact in ("200 × 120 pixels", "4: stored bottom-up", "1 is black", "ModeWord\n0;", coded, bits_per_pixel,
                 "Decode time"):
        assert fact in info


def test_view_turns_and_mirror_show_in_the_status_and_apply_to_the_png(viewer, web_dir, server_url, library,
                                                                         tmp_path, artefacts):
    # A block at the top left and a bar along the bottom: every turn and mirror looks different.
    black = np.zeros((60, 90))
    black[:10, :20] = 1
    black[55:, :] = 1
    path = make_file(library, tmp_path, "turns.qrb", black)
    viewer.load(page_url("disk", web_dir, server_url))
    viewer.open(path)
    assert viewer.wait_shown(path.name) == "ready"
    viewer.press("1")
    view = black
    for key, button, change, words in (
        ("r", None, lambda a: np.rot90(a, -1), "view turned 90°"),
        (None, "turn-right", lambda a: np.rot90(a, -1), "view turned 180°"),
        ("h", None, np.fliplr, "view turned 180°, mirrored"),
        ("l", None, lambda a: np.rot90(a, 1), "view turned 270°, mirrored"),
        (None, "flip", np.flipud, "view turned 90°"),
        (None, "mirror", np.fliplr, "view turned 90°, mirrored"),
        ("v", None, np.flipud, "view turned 270°"),
    ):
        viewer.press(key) if key else viewer.click(button)
        viewer.wait_ready()
        view = change(view)
        assert viewer.canvas()["bits"] == np.packbits(view.astype(np.uint8), axis=1).tobytes(), words
        assert viewer.status().endswith(f"({words})")

    saved = artefacts / "downloads" / "turns.png"
    saved.unlink(missing_ok=True)
    viewer.click("save")
    viewer.wait(saved.is_file, f"{saved.name} to be saved", seconds=15)
    ppm = subprocess.run([find_tool("pngtopnm"), str(saved)], check=True, capture_output=True).stdout
    assert ppm.startswith(b"P6\n60 90\n255\n")
    rgb = np.frombuffer(ppm[len(b"P6\n60 90\n255\n"):], dtype=np.uint8).reshape(90, 60, 3)
    assert np.array_equal(rgb[:, :, 0] == 0, view == 1)


def test_damaged_and_foreign_files_say_so_and_the_rest_stay_usable(viewer, web_dir, server_url, samples,
                                                                   library, tmp_path):
    whole = samples[0].read_bytes()
    cut = tmp_path / "cut.qrb"
    cut.write_bytes(whole[:24 + (len(whole) - 24) * 2 // 5])
    picture = tmp_path / "picture.qrb"
    picture.write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4)
    tiny = tmp_path / "tiny.qrb"
    tiny.write_bytes(b"QRB")

    def with_size(name: str, width: int, height: int) -> Path:
        # A real file whose header claims another size (width and height at 16 and 18).
        path = tmp_path / name
        path.write_bytes(whole[:16] + width.to_bytes(2, "little") + height.to_bytes(2, "little") + whole[20:])
        return path

    huge = with_size("huge.qrb", 65535, 65535)
    tall = with_size("tall.qrb", 1, 65535)
    empty = with_size("empty.qrb", 0, 3300)
    expected = library.decode(cut.read_bytes())
    assert expected.status == QRB_TRUNCATED

    viewer.load(page_url("disk", web_dir, server_url))
    suspect = tmp_path / "suspect.qrb"
    suspect.write_bytes(whole + bytes(64))
    viewer.open(cut, picture, tiny, huge, tall, empty, samples[1], suspect)
    assert viewer.wait_shown(cut.name) == "ready"
    assert viewer.status() == (
        f"cut.qrb: coded data end early: {expected.rows_decoded} of {expected.height} rows recovered,"
        " the last perhaps in part")
    damaged = viewer.browser.find_elements(By.CSS_SELECTOR, "#page-list li:not(.failed) .thumb[data-damaged='true']")
    assert len(damaged) == 1
    viewer.press("1")
    viewer.wait_ready()
    assert_same_image(viewer, expected)

    for refused, why in (
        (picture, "not a QRB file"),
        (tiny, "not a QRB file (3 bytes, shorter than a QRB header)"),
        (huge, "cannot be shown: more than 64 million pixels (65535 × 65535)"),
        (tall, "cannot be shown: a side over 32,767 pixels, the largest a canvas holds (1 × 65535)"),
        (empty, "cannot be shown: empty image (0 × 3300)"),
    ):
        viewer.press(Keys.ARROW_RIGHT)
        assert viewer.wait_shown(refused.name) == "failed"
        assert viewer.status() == f"{refused.name}: {why}"
    failed = viewer.browser.find_elements(By.CSS_SELECTOR, "#page-list li.failed .thumb[data-marked='true']")
    assert len(failed) == 5

    viewer.press(Keys.ARROW_RIGHT)
    assert viewer.wait_shown(samples[1].name) == "ready"
    # Six QRB pages among the eight files: the picture and the three bytes are none.
    assert viewer.status().endswith(", page 5 of 6")
    viewer.press("1")
    viewer.wait_ready()
    assert_same_image(viewer, library.decode(samples[1].read_bytes()))

    # A whole page with coded data left over: shown, and said to be suspect.
    viewer.press(Keys.ARROW_RIGHT)
    assert viewer.wait_shown(suspect.name) == "ready"
    coded = len(whole) + 64 - 24
    assert re.fullmatch(rf"suspect\.qrb: \d+ × \d+, page 6 of 6, suspect: decoded whole, but 6[45] of {coded} bytes "
                        r"of coded data were left unread after its last row( \(.*\))?", viewer.status()), viewer.status()


def test_zoom_pan_and_page_keys(viewer, web_dir, server_url, samples, library, artefacts, tmp_path):
    # The two largest, which overflow the view at 100 %, and a page so small that fitting
    # its width would pass the largest zoom.
    samples = sorted(samples, key=lambda path: -len(library.decode(path.read_bytes()).bits))[:2]
    small = make_file(library, tmp_path, "small.qrb", np.eye(8))
    viewer.load(page_url("disk", web_dir, server_url))
    viewer.open(*samples, small)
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
    viewer.wait_ready()
    rect = viewer.browser.execute_script("return document.getElementById('page').getBoundingClientRect()")
    assert rect["width"] <= room[0] and rect["height"] <= room[1]
    viewer.browser.save_screenshot(str(artefacts / "viewer.png"))

    # Dragging pans the page at 100 %; scrolling does too.
    viewer.press("1")
    viewer.wait_ready()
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
    assert viewer.wait_shown(small.name) == "ready"
    viewer.click("fit-width")
    assert viewer.browser.find_element(By.ID, "zoom-level").get_attribute("value") == "3200 %"
    viewer.press(Keys.PAGE_DOWN)
    assert viewer.wait_shown(small.name) == "ready"
    for key, name in ((Keys.PAGE_UP, samples[1].name), (Keys.ARROW_LEFT, samples[0].name)):
        viewer.press(key)
        assert viewer.wait_shown(name) == "ready"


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
    rgb = np.frombuffer(ppm[len(header):], dtype=np.uint8).reshape(expected.height, expected.width, 3)
    assert np.array_equal(rgb[:, :, 0] == 0, black_array(expected) == 1)


def print_to_pdf(viewer, which: str, dpi: int, tmp_path: Path) -> tuple[str, int]:
    """Prints through the page's dialog into a PDF: pdfinfo's account of its pages, and how
    many images they hold."""
    viewer.browser.execute_script("window.print = () => { document.body.dataset.printed = 'yes'; };")
    viewer.click("print")
    viewer.browser.execute_script(
        "document.getElementById('print-dpi').value = arguments[0];"
        "document.querySelector(`#print-form input[value='${arguments[1]}']`).checked = true;", str(dpi), which)
    viewer.click("print-go")
    viewer.wait(lambda: viewer.browser.execute_script("return document.body.dataset.printed === 'yes'"),
                "the sheets to be made")
    assert viewer.browser.execute_script("return document.body.dataset.print") == "ready"
    viewer.browser.execute_script("delete document.body.dataset.printed")
    pdf = viewer.browser.execute_cdp_cmd("Page.printToPDF", {"preferCSSPageSize": True, "printBackground": True})
    path = tmp_path / f"print-{which}.pdf"
    path.write_bytes(base64.b64decode(pdf["data"]))
    info = subprocess.run([find_tool("pdfinfo"), "-f", "1", "-l", "99", str(path)], check=True,
                          capture_output=True, text=True).stdout
    images = subprocess.run([find_tool("pdfimages"), "-list", str(path)], check=True, capture_output=True,
                            text=True).stdout.splitlines()[2:]
    return info, len(images)


def test_print_gives_one_sheet_per_page_at_the_files_size(viewer, web_dir, server_url, samples, library, tmp_path):
    pages = [s for s in samples if s.name.startswith("tasn1")][:2]
    viewer.load(page_url("disk", web_dir, server_url))
    viewer.open(*pages)
    assert viewer.wait_shown(pages[0].name) == "ready"
    # 2550 × 3300 pixels at 150 dpi: 17 × 22 inches, 1224 × 1584 points.
    printed, images = print_to_pdf(viewer, "all", 150, tmp_path)
    assert "Pages:           2" in printed and images == 2
    assert printed.count(" 1224 x 1584 pts") == 2
    printed, images = print_to_pdf(viewer, "current", 300, tmp_path)
    assert "Pages:           1" in printed and " 612 x 792 pts" in printed and images == 1
