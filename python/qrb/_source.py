"""The bytes of a source: a path, bytes-like data or a binary file object."""

from __future__ import annotations

import os
from typing import BinaryIO, Union

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, BinaryIO]


def read_source(source: Source) -> bytes | bytearray | memoryview:
    """The data of `source`: its bytes as they are, a file's contents, or what a file
    object holds from its position on."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        return source
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as file:
            return file.read()
    read = getattr(source, "read", None)
    if callable(read):
        data = read()
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("the file object must be opened in binary mode")
        return data
    raise TypeError(
        f"expected a path, bytes or a binary file object, got {type(source).__name__}"
    )
