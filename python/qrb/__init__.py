"""QRB files in Python: describe, decode and encode compressed bitonal page images.

>>> import qrb
>>> page = qrb.decode("page.qrb")          # a path, bytes or a binary file object
>>> page.array                             # numpy bool (height, width), True = black, upright
>>> data = qrb.encode(page.array)          # bytes of a QRB file
>>> qrb.info(data).width

Damaged data raise ``qrb.DamagedError`` carrying the recovered page, data that are not QRB
``qrb.NotQrbError``; both are ``qrb.Error``, a ``ValueError``. Decoding and encoding release
the GIL, so threads decode files in parallel. ``import qrb.pillow`` lets Pillow open and
save QRB files; ``python3 -m qrb.archive`` converts archives on a Dask cluster.
"""

from __future__ import annotations

import enum
from typing import Any

import numpy as np

from . import _qrb
from ._numbers import whole_number
from ._source import Source, read_head, read_source
from .errors import DamagedError, Error, NotQrbError
from .info import Info, Polarity
from .page import Page, Status

__all__ = [
    "info",
    "decode",
    "encode",
    "register_pillow",
    "Info",
    "Page",
    "Polarity",
    "Status",
    "Error",
    "NotQrbError",
    "DamagedError",
    "StatusCode",
    "DEFAULT_MAX_PIXELS",
    "SUSPECT_UNREAD_BYTES",
    "__version__",
]

__version__: str = _qrb.version
DEFAULT_MAX_PIXELS: int = _qrb.DEFAULT_MAX_PIXELS
"""The pixels `decode` takes at most unless told otherwise, as qrbtool and the archive."""
SUSPECT_UNREAD_BYTES: int = _qrb.SUSPECT_UNREAD_BYTES
"""A whole page leaving more coded bytes than this unread is ``Page.suspect``."""

StatusCode = enum.IntEnum(  # type: ignore[misc]
    "StatusCode", [(name, code) for code, name in enumerate(_qrb.status_names)]
)
StatusCode.__doc__ = """The C API's statuses (qrb_status in qrb/qrb.h), made from the library's own list."""

for _public in (Info, Page, Polarity, Status, StatusCode, Error, NotQrbError, DamagedError):
    _public.__module__ = __name__
del _public


def _not_qrb_text(reason: str) -> str:
    return reason if reason == "not a QRB file" else f"not a QRB file ({reason})"


def info(source: Source) -> Info:
    """Describe a QRB file without decoding it, from its header alone.

    >>> qrb.info("samples/tasn1-01-mw0.qrb").orientation_text
    'stored top-down'

    Raises ``NotQrbError`` when the data are not a QRB file.
    """
    head, file_bytes = read_head(source)
    described = _qrb.describe(head, file_bytes)
    if isinstance(described, str):
        raise NotQrbError(_not_qrb_text(described))
    return Info._from_fields(described)


def decode(
    source: Source, *, coded_order: bool = False, max_pixels: int | None = DEFAULT_MAX_PIXELS
) -> Page:
    """Decode a QRB file into a page; ``page.array`` is numpy bool (height, width), True = black.

    The rows are upright (a file stored bottom-up is turned) unless ``coded_order`` asks
    for them in the order the file codes them. An image of more than `max_pixels` is
    refused before any memory is taken for it: a 24-byte header can claim 65,535 x 65,535
    pixels (537 MB packed, 4.3 GB as a bool array). The default, ``DEFAULT_MAX_PIXELS``
    (2^30), is qrbtool's and the archive's; ``max_pixels=None`` lifts the limit.

    >>> page = qrb.decode("samples/tasn1-01-mw0.qrb")
    >>> page.array.shape, int(page.array.sum())
    ((3300, 2550), 91205)

    Raises ``NotQrbError`` for data that are not QRB, ``DamagedError`` (with the recovered
    rows in ``error.page``) when the coded data end early or are invalid, and ``Error`` for
    an image over `max_pixels`.
    """
    if max_pixels is not None:
        max_pixels = whole_number(max_pixels, "max_pixels")
        if max_pixels < 1:
            raise ValueError(f"max_pixels must be at least 1, not {max_pixels}")
    decoded = _qrb.decode(read_source(source), bool(coded_order), max_pixels or 0)
    status = decoded["status"]
    if status == "not-qrb":
        raise NotQrbError(_not_qrb_text(decoded["reason"]))
    if status == "no-memory":
        raise MemoryError("out of memory while decoding a QRB file")
    if status == "too-large":
        width, height = decoded["info"]["width"], decoded["info"]["height"]
        raise Error(f"{width} x {height} pixels: more than max_pixels={max_pixels}")
    if "packed" not in decoded:
        raise Error(f"cannot decode: {decoded['reason']}")
    packed = decoded["packed"]
    packed.flags.writeable = False
    page = Page(
        packed=packed,
        info=Info._from_fields(decoded["info"]),
        status=Status(status),
        rows_decoded=decoded["rows_decoded"],
        coded_order=bool(coded_order),
        coded_bytes_unread=decoded["coded_bytes_unread"],
        suspect=decoded["suspect"],
    )
    if page.status is not Status.COMPLETE:
        raise DamagedError(decoded["reason"], page)
    return page


def encode(
    array: Any,
    *,
    orientation: int = 1,
    polarity: Polarity | str = Polarity.BLACK_IS_1,
    mode_word: int = 0,
    wide_runs: bool = False,
    lossy: bool = False,
) -> bytes:
    """Encode a page as a QRB file.

    `array` is any 2-D array-like of bools or of 0/1 integers, (height, width), True or 1
    = black, the top row first. `orientation` is the code stored (1: rows top-down, 4:
    bottom-up; decoding gives the page back upright either way), `polarity` which pixel
    value the file calls black, `mode_word` the header's ModeWord (0, the default, is the
    best lossless setting; values above 1 add synthesis flags), `wide_runs` forces wide run
    chunks, and `lossy` sends every row pair as its second row only (needs a ModeWord
    above 1).

    >>> data = qrb.encode(np.eye(64, dtype=bool), orientation=4)
    >>> bool((qrb.decode(data).array == np.eye(64, dtype=bool)).all())
    True

    Raises ``TypeError`` for an array that is not of bools or integers and ``ValueError``
    for a wrong shape, values other than 0 and 1, or options the format cannot take.
    """
    pixels = np.asarray(array)
    if pixels.dtype != np.bool_:
        if pixels.dtype.kind not in "iu":
            raise TypeError(f"expected an array of bools or 0/1 integers, got dtype {pixels.dtype}")
        if pixels.size and (pixels.min() < 0 or pixels.max() > 1):
            raise ValueError("an integer array must hold only 0 (white) and 1 (black)")
        pixels = pixels.astype(bool)
    if pixels.ndim != 2:
        raise ValueError(f"expected a 2-D array (height, width), got shape {pixels.shape}")
    height, width = pixels.shape  # the library refuses sizes past the format's
    return _encode_packed(
        np.packbits(pixels, axis=1),
        width,
        orientation=orientation,
        polarity=polarity,
        mode_word=mode_word,
        wide_runs=wide_runs,
        lossy=lossy,
    )


def _encode_packed(
    packed: np.ndarray,
    width: int,
    *,
    orientation: int = 1,
    polarity: Polarity | str = Polarity.BLACK_IS_1,
    mode_word: int = 0,
    wide_runs: bool = False,
    lossy: bool = False,
) -> bytes:
    """`encode` of rows packed as ``numpy.packbits`` packs them (1 = black)."""
    try:
        one_is_black = Polarity(polarity) is Polarity.BLACK_IS_1
    except ValueError:
        raise ValueError(
            f"polarity must be 'black-is-1' or 'black-is-0', not {polarity!r}"
        ) from None
    orientation = whole_number(orientation, "orientation")
    if orientation not in (1, 4):
        raise ValueError(f"orientation must be 1 or 4, not {orientation!r}")
    mode_word = whole_number(mode_word, "mode_word")
    if not 0 <= mode_word <= 0xFFFF:
        raise ValueError(f"mode_word must be an integer from 0 to 65,535, not {mode_word!r}")
    return _qrb.encode(
        packed, width, one_is_black, orientation, mode_word, bool(wide_runs), bool(lossy)
    )


def register_pillow() -> None:
    """Let Pillow open and save QRB files (``Image.open("page.qrb")``); the same as
    ``import qrb.pillow``."""
    from . import pillow  # noqa: F401  (registers on import)
