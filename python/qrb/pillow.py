"""QRB for Pillow: ``import qrb.pillow`` (or ``qrb.register_pillow()``) and then

>>> from PIL import Image
>>> im = Image.open("page.qrb")       # mode "1", upright; im.info holds qrb.info's fields
>>> im.save("copy.qrb")               # mode "1" only; options: orientation, polarity, ...

A truncated file raises ``OSError`` at ``load()`` unless ``ImageFile.LOAD_TRUNCATED_IMAGES``
is set, as Pillow does for its own formats; then the image holds the recovered rows and
the rest is white. Invalid coded data always raise. ``im.verify()`` decodes the file and
raises ``SyntaxError`` when it is damaged, as Pillow's PNG plugin does.

Works with Debian's Pillow 9.4 and with Pillow 10.1 and later.
"""

from __future__ import annotations

import dataclasses
from typing import IO, Any

import numpy as np
from PIL import Image, ImageFile

from . import DamagedError, NotQrbError, Status, _encode_packed, _qrb, decode, info

__all__ = ["QrbImageFile", "FORMAT", "MIME_TYPE"]

FORMAT = "QRB"
MIME_TYPE = "image/x-qrb"
_NOT_RECOGNISED = 2  # what _qrb.recognise says of bytes no QRB header begins with


def _accept(prefix: bytes) -> bool:
    return _qrb.recognise(bytes(prefix[: _qrb.HEADER_SIZE])) != _NOT_RECOGNISED


def _set_mode(image: Image.Image, mode: str) -> None:
    """Pillow 10.1 made ``mode`` a read-only property over ``_mode``; before, plugins set
    the attribute itself."""
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = mode  # type: ignore[attr-defined]
    else:
        image.mode = mode


class QrbImageFile(ImageFile.ImageFile):
    """A QRB file opened by Pillow: mode "1", upright."""

    format = FORMAT
    format_description = "QRB compressed bitonal image"

    def _open(self) -> None:
        try:
            described = info(self.fp)  # the header alone
        except NotQrbError as error:
            # Pillow takes a SyntaxError as "not this format" and tries the others.
            raise SyntaxError(str(error)) from error
        _set_mode(self, "1")
        self._size = (described.width, described.height)
        self.info.update(dataclasses.asdict(described))
        self.tile = []
        if described.width and described.height:
            self.tile = [(FORMAT, (0, 0, described.width, described.height), 0, None)]

    def verify(self) -> None:
        """Decodes the whole file; ``SyntaxError`` when it is truncated or its data are
        invalid. Like Pillow's own plugins, call it right after opening; the image cannot
        be loaded after it."""
        if self.fp is None:
            raise RuntimeError("verify must be called directly after open")
        self.fp.seek(0)
        try:
            decode(self.fp.read(), max_pixels=None)
        except (DamagedError, NotQrbError) as error:
            raise SyntaxError(f"broken QRB file: {error}") from error
        if self._exclusive_fp:
            self.fp.close()
        self.fp = None


class QrbDecoder(ImageFile.PyDecoder):
    """Decodes the whole file at once through the library. Pillow's own pixel limit
    (``Image.MAX_IMAGE_PIXELS``, checked at open) applies rather than qrb.decode's."""

    _pulls_fd = True

    def decode(self, buffer: bytes) -> tuple[int, int]:
        try:
            page = decode(self.fd.read(), max_pixels=None)
        except DamagedError as error:
            if error.page.status is not Status.TRUNCATED:
                raise OSError(f"broken QRB data stream: {error}") from error
            if not ImageFile.LOAD_TRUNCATED_IMAGES:
                raise OSError(f"image file is truncated ({error})") from error
            page = error.page
        except NotQrbError as error:
            raise OSError(str(error)) from error
        self.set_as_raw(page.packed.tobytes(), "1;I")
        return -1, 0


def _save(im: Image.Image, fp: IO[bytes], filename: str | bytes) -> None:
    if im.mode != "1":
        raise OSError(
            f'cannot write mode {im.mode} as QRB: convert the image to mode "1" first '
            '(im.convert("1"))'
        )
    width, height = im.size
    # Pillow's "1;I" packs the rows as the library takes them: 1 = black, high bit first.
    rows = np.frombuffer(im.tobytes("raw", "1;I"), dtype=np.uint8)
    packed = rows.reshape(height, (width + 7) // 8)
    options: dict[str, Any] = {
        name: im.encoderinfo[name]
        for name in ("orientation", "polarity", "mode_word", "wide_runs", "lossy")
        if name in im.encoderinfo
    }
    fp.write(_encode_packed(packed, width, **options))


Image.register_open(FORMAT, QrbImageFile, _accept)
Image.register_decoder(FORMAT, QrbDecoder)
Image.register_save(FORMAT, _save)
Image.register_extension(FORMAT, ".qrb")
Image.register_mime(FORMAT, MIME_TYPE)
