"""The bytes of a source: a path, a buffer (bytes, bytearray, memoryview, mmap, ...) or a
binary file object."""

from __future__ import annotations

import io
import os
from typing import Any, BinaryIO, Union

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, BinaryIO]

# One read of a file's start: it holds the header, whatever the file's size.
_HEAD_BYTES = 4096


def _is_buffer(source: Any) -> bool:
    # A buffer is taken as the bytes it holds, whatever else it offers: an mmap also has
    # read(), from its current position, but it is the whole file mapped.
    try:
        memoryview(source).release()
    except TypeError:
        return False
    return True


def _reader(source: Any) -> Any:
    read = getattr(source, "read", None)
    if not callable(read):
        raise TypeError(
            f"expected a path, bytes or a binary file object, got {type(source).__name__}"
        )
    return read


def _binary(data: Any) -> Any:
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError("the file object must be opened in binary mode")
    return data


def read_source(source: Source) -> Any:
    """The data of `source`: a buffer as it is, a file's contents, or what a file object
    holds from its position on."""
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as file:
            return file.read()
    if _is_buffer(source):
        return source
    return _binary(_reader(source)())


def read_head(source: Source) -> tuple[Any, int | None]:
    """The start of `source`, holding its header, and the size of the whole when that was
    not read (None: the data returned are the whole). A file object is read from its
    position and left there when it can seek; otherwise it is read to its end."""
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as file:
            return file.read(_HEAD_BYTES), os.fstat(file.fileno()).st_size
    if _is_buffer(source):
        return source, None
    read = _reader(source)
    seekable = getattr(source, "seekable", None)
    if not (callable(seekable) and seekable()):
        return _binary(read()), None
    start = source.tell()
    end = source.seek(0, io.SEEK_END)
    source.seek(start)
    try:
        return _binary(read(_HEAD_BYTES)), max(0, end - start)
    finally:
        source.seek(start)
