"""The Pillow plugin: opening, saving, the truncated-image rule, registration."""

from __future__ import annotations

import io
from pathlib import Path

import numpy as np
import pytest
from PIL import Image, ImageFile, UnidentifiedImageError

import qrb
import qrb.pillow
from conftest import SOURCE_DIR


def test_open_gives_the_upright_page(tmp_path: Path, dither_page):
    path = tmp_path / "rose.qrb"
    path.write_bytes(qrb.encode(dither_page, orientation=4, polarity="black-is-0", mode_word=1))
    with Image.open(path) as im:
        assert (im.format, im.mode, im.size) == ("QRB", "1", (560, 368))
        assert im.get_format_mimetype() == qrb.pillow.MIME_TYPE
        assert im.info["orientation"] == 4 and im.info["orientation_text"] == "stored bottom-up"
        assert im.info["polarity"] == "black-is-0" and im.info["mode_word"] == 1
        # Pillow's mode "1" is white where True.
        np.testing.assert_array_equal(~np.asarray(im), dither_page)


@pytest.mark.parametrize(
    "options", [{}, {"orientation": 4, "polarity": "black-is-0", "mode_word": 2}]
)
def test_save_and_open_again(tmp_path: Path, text_page, options):
    im = Image.fromarray(~text_page)  # bool arrays become mode "1"
    assert im.mode == "1"
    path = tmp_path / "page.qrb"
    im.save(path, **options)  # by the extension
    buffer = io.BytesIO()
    im.save(buffer, format="QRB", **options)
    assert buffer.getvalue() == path.read_bytes() == qrb.encode(text_page, **options)
    with Image.open(buffer) as again:
        np.testing.assert_array_equal(np.asarray(again), np.asarray(im))


@pytest.mark.parametrize("mode", ["L", "RGB", "P"])
def test_save_refuses_other_modes(tmp_path: Path, mode):
    refused = r'cannot write mode \w+ as QRB: convert the image to mode "1" first'
    with pytest.raises(OSError, match=refused):
        Image.new(mode, (8, 8)).save(tmp_path / "x.qrb")


def test_truncated_file_raises_at_load_unless_allowed(tmp_path: Path, dither_page, monkeypatch):
    data = qrb.encode(dither_page)
    path = tmp_path / "cut.qrb"
    path.write_bytes(data[: len(data) // 2])
    with Image.open(path) as im:  # the header is whole: opening works
        assert im.size == (560, 368)
        cut = r"image file is truncated \(coded data end early: \d+ of 368"
        with pytest.raises(OSError, match=cut):
            im.load()
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    with pytest.raises(qrb.DamagedError) as raised:
        qrb.decode(path)
    recovered = raised.value.rows_recovered
    with Image.open(path) as im:
        black = ~np.asarray(im)
    np.testing.assert_array_equal(black[: recovered - 1], dither_page[: recovered - 1])
    assert not black[recovered + 1 :].any()  # white below


def test_invalid_data_raise_even_when_truncation_is_allowed(monkeypatch):
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    path = SOURCE_DIR / "testdata" / "conformance" / "files" / "flip-page-rose-dither-mw0-199.qrb"
    broken = "broken QRB data stream: invalid coded data"
    with Image.open(path) as im, pytest.raises(OSError, match=broken):
        im.load()


def test_registered(tmp_path: Path):
    qrb.register_pillow()  # a second registration changes nothing
    assert Image.registered_extensions()[".qrb"] == "QRB"
    assert Image.MIME["QRB"] == "image/x-qrb"
    assert "QRB" in Image.SAVE and "QRB" in Image.OPEN
    not_qrb = tmp_path / "text.qrb"
    not_qrb.write_bytes(b"VESKOCRDocument, not an image" + bytes(8))
    with pytest.raises(UnidentifiedImageError):
        Image.open(not_qrb)


@pytest.mark.parametrize("cut", [None, 0.5])
def test_verify_decodes_the_file_and_raises_on_damage(tmp_path: Path, text_page, cut):
    data = qrb.encode(text_page)
    path = tmp_path / "page.qrb"
    path.write_bytes(data if cut is None else data[: int(len(data) * cut)])
    with Image.open(path) as im:
        if cut is None:
            im.verify()
        else:
            with pytest.raises(SyntaxError, match="broken QRB file"):
                im.verify()


class _ModernPillowImage:
    """Pillow 10.1 and later: ``mode`` reads ``_mode`` and cannot be set."""

    _mode = ""

    @property
    def mode(self) -> str:
        return self._mode


class _OlderPillowImage:
    mode = ""


@pytest.mark.parametrize("image_class", [_ModernPillowImage, _OlderPillowImage])
def test_the_mode_is_set_the_way_the_pillow_at_hand_takes_it(image_class):
    image = image_class()
    qrb.pillow._set_mode(image, "1")  # type: ignore[arg-type]
    assert image.mode == "1"


def test_open_reads_the_header_alone(dither_page):
    from test_package import CountingReader

    reader = CountingReader(qrb.encode(dither_page) + bytes(200_000))
    with Image.open(reader) as im:
        # Pillow reads its own prefix to choose the plugin, then the plugin a block.
        assert im.size == (560, 368) and reader.bytes_read < 10_000
        np.testing.assert_array_equal(~np.asarray(im), dither_page)  # load reads the rest
