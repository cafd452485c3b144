"""qrb.info, qrb.decode and qrb.encode: round trips through numpy, every source kind, the
errors with their partial pages, and decoding from a thread pool."""

from __future__ import annotations

import io
import mmap
import pickle
import re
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
        (b"", r"^not a QRB file \(0 bytes, shorter than a QRB header\)$"),
        (b"VESK" + bytes(19), r"^not a QRB file \(23 bytes, shorter than a QRB header\)$"),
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


class CountingReader(io.BytesIO):
    """A file object that counts the bytes read from it."""

    def __init__(self, data: bytes) -> None:
        super().__init__(data)
        self.bytes_read = 0

    def read(self, size: int | None = -1) -> bytes:
        data = super().read(size)
        self.bytes_read += len(data)
        return data


def test_info_reads_the_header_alone(tmp_path: Path):
    data = qrb.encode(pattern(300, 400)) + bytes(100_000)
    whole = qrb.info(data)
    assert whole.file_bytes == len(data) and whole.coded_bytes == len(data) - 24
    path = tmp_path / "page.qrb"
    path.write_bytes(data)
    assert qrb.info(path) == whole
    reader = CountingReader(b"xyz" + data)
    reader.seek(3)
    assert qrb.info(reader) == whole
    assert reader.bytes_read <= 4096 and reader.tell() == 3  # read from and left at 3
    # A stream that cannot seek is read whole: its size is known no other way.
    with open(path, "rb") as file:
        stream = io.BufferedReader(io.FileIO(file.fileno(), closefd=False))
        stream.seekable = lambda: False  # type: ignore[method-assign]
        assert qrb.info(stream) == whole
    with pytest.raises(qrb.NotQrbError, match="shorter than a QRB header"):
        qrb.info(CountingReader(data[:20]))


def test_an_mmap_is_the_buffer_it_maps(tmp_path: Path):
    page = pattern(30, 50)
    path = tmp_path / "page.qrb"
    path.write_bytes(qrb.encode(page))
    with open(path, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        mapped.seek(10)  # a position of its own, which is not where its bytes start
        np.testing.assert_array_equal(qrb.decode(mapped).array, page)
        assert qrb.info(mapped).file_bytes == path.stat().st_size
        assert mapped.tell() == 10


def test_numpy_integers_are_taken_and_bools_refused():
    page = pattern(9, 17)
    assert qrb.encode(page, mode_word=np.int64(1), orientation=np.int64(4)) == qrb.encode(
        page, mode_word=1, orientation=4
    )
    assert qrb.encode(page, mode_word=np.uint16(2)) == qrb.encode(page, mode_word=2)
    data = qrb.encode(page)
    assert qrb.decode(data, max_pixels=np.int32(153)).array.shape == (9, 17)
    for options in ({"mode_word": True}, {"orientation": np.True_}):
        with pytest.raises(TypeError, match="not a bool"):
            qrb.encode(page, **options)
    with pytest.raises(TypeError, match="max_pixels must be an integer, not a bool"):
        qrb.decode(data, max_pixels=True)
    with pytest.raises(TypeError, match="mode_word must be an integer, not float"):
        qrb.encode(page, mode_word=1.0)


def test_decode_has_the_default_pixel_limit_and_lifts_it():
    assert qrb.DEFAULT_MAX_PIXELS == 2**30
    # 33,000 x 33,000 pixels claimed by a 40-byte file: over 2^30, refused before decoding.
    header = b"VESK" + bytes(12) + (33000).to_bytes(2, "little") * 2 + bytes([1, 0x20, 0, 0])
    claim = header + b"\xaa" * 16
    with pytest.raises(qrb.Error, match="33000 x 33000 pixels: more than max_pixels=1073741824"):
        qrb.decode(claim)
    with pytest.raises(qrb.DamagedError):  # lifted: decoded, and found cut short
        qrb.decode(claim, max_pixels=None)


@pytest.mark.parametrize(
    "name, unread, suspect",
    [
        ("flip-syn-diag-w33-h7-mw0-base-192.qrb", 29, True),  # decodes whole, 29 bytes left
        ("flip-syn-diag-w33-h7-mw0-base-410.qrb", 1, False),  # within the rule
    ],
)
def test_a_page_that_leaves_coded_data_unread_is_suspect(name, unread, suspect):
    page = qrb.decode(CONFORMANCE / name)
    assert page.status is qrb.Status.COMPLETE
    assert (page.coded_bytes_unread, page.suspect) == (unread, suspect)
    good = qrb.decode(qrb.encode(pattern(40, 70)))
    assert (good.coded_bytes_unread, good.suspect) == (0, False)


def test_status_codes_are_the_c_headers():
    header = (SOURCE_DIR / "include" / "qrb" / "qrb.h").read_text()
    body = re.search(r"typedef enum qrb_status \{([^}]*)\}", header).group(1)
    declared = {name: int(code) for name, code in re.findall(r"QRB_(\w+) = (\d+)", body)}
    assert {code.name: code.value for code in qrb.StatusCode} == declared
