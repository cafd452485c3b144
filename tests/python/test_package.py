"""qrb.info, qrb.decode and qrb.encode: round trips through numpy, every source kind, the
errors with their partial pages, and decoding from a thread pool."""

from __future__ import annotations

import io
import pickle
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
import pytest

import qrb
from conftest import SOURCE_DIR

CONFORMANCE = SOURCE_DIR / "testdata" / "conformance" / "files"


def pattern(height: int, width: int, seed: int = 1) -> np.ndarray:
    rng = np.random.default_rng(seed)
    page = rng.random((height, width)) < 0.1
    page[:, width // 3] = True  # a long vertical line, so rows repeat
    page[height // 2, :] = True
    return page


@pytest.mark.parametrize(
    "shape, options",
    [
        ((1, 1), {}),
        ((7, 9), {"orientation": 4}),
        ((40, 65), {"polarity": "black-is-0"}),
        ((33, 4100), {"mode_word": 1, "orientation": 4, "polarity": qrb.Polarity.BLACK_IS_0}),
        ((21, 31), {"mode_word": 2}),
        ((16, 200), {"wide_runs": True}),
    ],
)
def test_round_trip(shape, options):
    page = pattern(*shape)
    data = qrb.encode(page, **options)
    described = qrb.info(data)
    assert (described.height, described.width) == shape
    assert described.orientation == options.get("orientation", 1)
    assert described.polarity == options.get("polarity", "black-is-1")
    assert described.mode_word == options.get("mode_word", 0)
    assert described.synthesis_flags == (options.get("mode_word", 0) > 1)
    assert described.file_bytes == len(data) == described.coded_bytes + 24

    decoded = qrb.decode(data)
    assert decoded.status is qrb.Status.COMPLETE
    assert decoded.rows_decoded == shape[0]
    assert decoded.array.dtype == np.bool_ and decoded.array.shape == shape
    np.testing.assert_array_equal(decoded.array, page)
    np.testing.assert_array_equal(decoded.packed, np.packbits(page, axis=1))

    coded = qrb.decode(data, coded_order=True).array
    np.testing.assert_array_equal(coded, page[::-1] if described.orientation == 4 else page)


def test_real_pages(text_page, dither_page):
    for page in (text_page, dither_page):
        data = qrb.encode(page)
        np.testing.assert_array_equal(qrb.decode(data).array, page)
    assert qrb.info(qrb.encode(text_page)).run_chunks == "narrow"


def test_every_kind_of_source(tmp_path: Path):
    page = pattern(12, 20)
    data = qrb.encode(page, orientation=4)
    path = tmp_path / "page.qrb"
    path.write_bytes(data)
    sources = [str(path), path, data, bytearray(data), memoryview(data), io.BytesIO(data)]
    for source in sources:
        np.testing.assert_array_equal(qrb.decode(source).array, page)
    with open(path, "rb") as opened:
        assert qrb.info(opened) == qrb.info(data)
    with pytest.raises(TypeError, match="path, bytes or a binary file"):
        qrb.decode(12)
    with open(path, encoding="latin-1") as text, pytest.raises(TypeError, match="binary mode"):
        qrb.decode(text)
    with pytest.raises(FileNotFoundError):
        qrb.info(tmp_path / "missing.qrb")


def test_integers_and_lists_encode_as_bools():
    page = pattern(5, 11)
    expected = qrb.encode(page)
    for same in (page.astype(np.uint8), page.astype(np.int64), page.tolist()):
        assert qrb.encode(same) == expected
    # A view with strides of its own is packed as it is seen.
    wide = pattern(5, 22)
    assert qrb.encode(wide[:, ::2]) == qrb.encode(np.ascontiguousarray(wide[:, ::2]))


@pytest.mark.parametrize(
    "array, options, error, message",
    [
        (np.zeros((4, 4), dtype=float), {}, TypeError, "dtype float64"),
        ([["a", "b"]], {}, TypeError, "dtype <U1"),
        (np.zeros(8, dtype=bool), {}, ValueError, "2-D"),
        (np.zeros((2, 2, 2), dtype=bool), {}, ValueError, "2-D"),
        (np.zeros((0, 5), dtype=bool), {}, ValueError, "65,535"),
        (np.zeros((1, 65536), dtype=bool), {}, ValueError, "65,535"),
        (np.full((2, 2), 2), {}, ValueError, "only 0"),
        (np.full((2, 2), -1), {}, ValueError, "only 0"),
        (np.zeros((2, 2), dtype=bool), {"orientation": 2}, ValueError, "orientation"),
        (np.zeros((2, 2), dtype=bool), {"polarity": "black"}, ValueError, "polarity"),
        (np.zeros((2, 2), dtype=bool), {"mode_word": 65536}, ValueError, "mode_word"),
        (np.zeros((2, 2), dtype=bool), {"lossy": True}, ValueError, "."),
    ],
)
def test_encode_refuses(array, options, error, message):
    with pytest.raises(error, match=message):
        qrb.encode(array, **options)


@pytest.mark.parametrize(
    "data, message",
    [
        (b"", r"^not a QRB file \(shorter than a QRB header\)$"),
        (b"VESK" + bytes(19), "shorter than a QRB header"),
        (b"VESX" + bytes(20), "^not a QRB file$"),
        (b"VESKOCRDocume" + bytes(11), "^not a QRB file$"),
    ],
)
def test_not_qrb(data, message):
    for call in (qrb.info, qrb.decode):
        with pytest.raises(qrb.NotQrbError, match=message) as raised:
            call(data)
        assert isinstance(raised.value, qrb.Error) and isinstance(raised.value, ValueError)


@pytest.mark.parametrize("orientation", [1, 4])
def test_truncated_gives_the_recovered_rows(dither_page, orientation):
    data = qrb.encode(dither_page, orientation=orientation)
    cut = r"coded data end early: \d+ of 368 rows recovered"
    with pytest.raises(qrb.DamagedError, match=cut) as raised:
        qrb.decode(data[: len(data) // 3])
    error = raised.value
    assert isinstance(error, qrb.Error) and isinstance(error, ValueError)
    page = error.page
    assert page.status is qrb.Status.TRUNCATED
    rows = error.rows_recovered
    assert 0 < rows < 368 and page.rows_decoded == rows
    # The recovered rows stand where they belong on the upright page; the far end is white.
    # Whole through pickle, as a Dask worker hands it to its client.
    again = pickle.loads(pickle.dumps(error))
    assert str(again) == str(error) and np.array_equal(again.page.array, page.array)
    upright = page.array if orientation == 1 else page.array[::-1]
    original = dither_page if orientation == 1 else dither_page[::-1]
    np.testing.assert_array_equal(upright[: rows - 1], original[: rows - 1])
    assert not upright[-1].any()


def test_invalid_data_gives_the_recovered_rows():
    invalid = "invalid coded data: 44 of 368 rows recovered"
    with pytest.raises(qrb.DamagedError, match=invalid) as raised:
        qrb.decode(CONFORMANCE / "flip-page-rose-dither-mw0-199.qrb")
    page = raised.value.page
    assert page.status is qrb.Status.INVALID_DATA
    assert page.array.shape == (368, 560)
    assert page.info.polarity is qrb.Polarity.BLACK_IS_0


def test_empty_image_decodes_to_an_empty_array():
    # Width 0 in the header: nothing to deliver, yet the shape is the header's.
    with pytest.raises(qrb.DamagedError) as raised:
        qrb.decode(CONFORMANCE / "hdr-width0.qrb")
    assert raised.value.page.array.shape == (9, 0)


def test_thread_pool_decodes_as_one_thread(text_page, dither_page):
    files = [
        qrb.encode(text_page),
        qrb.encode(dither_page, orientation=4),
        qrb.encode(text_page[:900], mode_word=2),
    ]
    work = files * 8
    expected = [qrb.decode(data).array for data in files] * 8
    with ThreadPoolExecutor(max_workers=4) as pool:
        for got, want in zip(pool.map(qrb.decode, work), expected):
            np.testing.assert_array_equal(got.array, want)


def test_max_pixels_refuses_larger_images():
    data = qrb.encode(pattern(100, 100))
    assert qrb.decode(data, max_pixels=10_000).array.shape == (100, 100)
    with pytest.raises(qrb.Error, match="100 x 100 pixels: more than max_pixels=9999"):
        qrb.decode(data, max_pixels=9999)
