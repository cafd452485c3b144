"""What a QRB file's header says about the image."""

from __future__ import annotations

import enum
from dataclasses import dataclass
from typing import Any, Mapping

__all__ = ["Info", "Polarity"]


class Polarity(str, enum.Enum):
    """Which pixel value of the file is black."""

    BLACK_IS_1 = "black-is-1"
    BLACK_IS_0 = "black-is-0"

    def __str__(self) -> str:
        return str(self.value)


@dataclass(frozen=True)
class Info:
    """A QRB file's description, as ``qrbtool info`` gives it.

    >>> qrb.info("samples/tasn1-01-mw0.qrb")
    Info(width=2550, height=3300, orientation=1, orientation_text='stored top-down', ...)
    """

    width: int
    height: int
    orientation: int
    """The orientation code: 1 or 4."""
    orientation_text: str
    """What the code means: "stored top-down" (1) or "stored bottom-up" (4)."""
    polarity: Polarity
    mode_word: int
    synthesis_flags: bool
    """Row pairs start with a flag bit saying whether the first row is synthesised."""
    run_chunks: str
    """"narrow" (runs up to 4,095) or "wide" (up to 32,767)."""
    file_bytes: int
    coded_bytes: int
    """Bytes after the 24-byte header."""

    @property
    def bits_per_pixel(self) -> float:
        """Coded bits per pixel; 0 for an empty image."""
        pixels = self.width * self.height
        return self.coded_bytes * 8 / pixels if pixels else 0.0

    @classmethod
    def _from_fields(cls, fields: Mapping[str, Any]) -> Info:
        return cls(
            width=fields["width"],
            height=fields["height"],
            orientation=fields["orientation"],
            orientation_text=fields["orientation_text"],
            polarity=Polarity.BLACK_IS_1 if fields["one_is_black"] else Polarity.BLACK_IS_0,
            mode_word=fields["mode_word"],
            synthesis_flags=fields["synthesis_flags"],
            run_chunks="narrow" if fields["narrow_runs"] else "wide",
            file_bytes=fields["file_bytes"],
            coded_bytes=fields["coded_bytes"],
        )
