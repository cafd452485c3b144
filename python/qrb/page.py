"""A decoded page: its pixels, its description and how the decoding went."""

from __future__ import annotations

import enum
from dataclasses import dataclass, field
from functools import cached_property

import numpy as np

from .info import Info

__all__ = ["Page", "Status"]


class Status(str, enum.Enum):
    """How far a decode got."""

    COMPLETE = "complete"
    TRUNCATED = "truncated"
    """The coded data end before the image does."""
    INVALID_DATA = "invalid-data"
    """The coded data hold an invalid coding mode or a refused escape."""

    def __str__(self) -> str:
        return str(self.value)


@dataclass(frozen=True, eq=False)
class Page:
    """A decoded QRB page.

    >>> page = qrb.decode("samples/tasn1-01-mw0.qrb")
    >>> page.array.shape, page.array.dtype
    ((3300, 2550), dtype('bool'))
    """

    packed: np.ndarray = field(repr=False)
    """Read-only uint8 array (height, (width + 7) // 8): eight pixels a byte, the first in
    the high bit, 1 = black, bits past the width clear (``numpy.packbits`` layout)."""
    info: Info
    status: Status
    rows_decoded: int
    """Rows rebuilt from the data; rows never delivered are white."""
    coded_order: bool = False
    """True when the rows are in the order the file codes them rather than upright."""
    coded_bytes_unread: int = 0
    """Coded bytes the decoder left unread after the last row. The format has no checksum:
    data left over are the evidence a damaged file that still decodes leaves."""
    suspect: bool = False
    """A whole page that left more coded data unread than an undamaged file does
    (``qrb.SUSPECT_UNREAD_BYTES``): likely damaged although it decoded."""

    @cached_property
    def array(self) -> np.ndarray:
        """The pixels as a bool array (height, width), True = black; made on first use."""
        width = self.info.width
        if self.packed.size == 0:
            return np.zeros((self.info.height, width), dtype=bool)
        return np.unpackbits(self.packed, axis=1, count=width).view(bool)
