"""The exceptions of the qrb package: all are ``qrb.Error``, itself a ``ValueError``."""

from __future__ import annotations

from typing import TYPE_CHECKING

if TYPE_CHECKING:
    from .page import Page

__all__ = ["Error", "NotQrbError", "DamagedError"]


class Error(ValueError):
    """A QRB file could not be read as asked."""


class NotQrbError(Error):
    """The data are not a QRB file (or are shorter than its 24-byte header)."""


class DamagedError(Error):
    """The coded data end early or hold invalid data.

    ``page`` holds what was recovered: the rows decoded, where they stand on the page, and
    white where no row was delivered.

    >>> try:
    ...     page = qrb.decode("damaged.qrb")
    ... except qrb.DamagedError as error:
    ...     page = error.page   # error.rows_recovered of page.info.height rows
    """

    def __init__(self, message: str, page: Page) -> None:
        super().__init__(message)
        self.page = page

    def __reduce__(self) -> tuple[type, tuple[str, Page]]:
        # Whole through pickle, as from a Dask worker to its client.
        return type(self), (str(self), self.page)

    @property
    def rows_recovered(self) -> int:
        """Rows rebuilt from the data; after an early end the last may be partial."""
        return self.page.rows_decoded
