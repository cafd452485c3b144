"""The exceptions of the qrb package: all are ``qrb.Error``, itself a ``ValueError``."""

from __future__ import annotations

from typing import TYPE_CHECKING

if TYPE_CHECKING:
    from .page import Page

__all__ = ["Error", "NotQrbError", "DamagedError", "HeaderIncompleteError"]


class Error(ValueError):
    """A QRB file could not be read as asked."""


class NotQrbError(Error):
    """The data are not a QRB file: a header that is not QRB's, or fewer bytes than a
    header that no QRB header begins with."""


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


class HeaderIncompleteError(DamagedError):
    """A page cut in its 24-byte header: fewer bytes than a header, which a QRB header can
    begin with (none at all, too). Nothing is recovered: ``page`` is None."""

    def __init__(self, message: str) -> None:
        Error.__init__(self, message)
        self.page = None  # type: ignore[assignment]

    def __reduce__(self) -> tuple[type, tuple[str]]:  # type: ignore[override]
        return type(self), (str(self),)

    @property
    def rows_recovered(self) -> int:
        return 0
