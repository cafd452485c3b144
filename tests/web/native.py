"""The library's own decode and encode through its C interface (ctypes over libqrb.so),
to compare the viewer's pixels with."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from pathlib import Path

QRB_OK = 0
QRB_TRUNCATED = 1
QRB_DECODE_BLACK_IS_ONE = 2


class _Info(ctypes.Structure):
    _fields_ = [
        ("recognition", ctypes.c_int32),
        ("width", ctypes.c_uint32),
        ("height", ctypes.c_uint32),
        ("orientation", ctypes.c_uint32),
        ("one_is_black", ctypes.c_int32),
        ("mode_word", ctypes.c_uint32),
        ("synthesis_flags", ctypes.c_int32),
        ("narrow_runs", ctypes.c_int32),
        ("file_bytes", ctypes.c_uint64),
        ("coded_bytes", ctypes.c_uint64),
        ("bits_per_pixel", ctypes.c_double),
        ("reserved", ctypes.c_uint32 * 8),
    ]


class _Result(ctypes.Structure):
    _fields_ = [
        ("status", ctypes.c_int32),
        ("rows_decoded", ctypes.c_uint32),
        ("rows_delivered", ctypes.c_uint32),
        ("rows_expected", ctypes.c_uint32),
        ("coded_bytes", ctypes.c_uint64),
        ("coded_bytes_read", ctypes.c_uint64),
        ("suspect", ctypes.c_int32),
        ("reserved", ctypes.c_uint32 * 7),
    ]


class _DecodeOptions(ctypes.Structure):
    _fields_ = [
        ("flags", ctypes.c_uint32),
        ("reserved0", ctypes.c_uint32),
        ("max_pixels", ctypes.c_uint64),
        ("reserved", ctypes.c_uint32 * 8),
    ]


class _EncodeOptions(ctypes.Structure):
    _fields_ = [
        ("one_is_black", ctypes.c_int32),
        ("orientation", ctypes.c_uint32),
        ("mode_word", ctypes.c_uint32),
        ("wide_runs", ctypes.c_int32),
        ("synthesise_all", ctypes.c_int32),
        ("flags", ctypes.c_uint32),
        ("reserved", ctypes.c_uint32 * 7),
    ]


@dataclass
class Decoded:
    width: int
    height: int
    orientation: int
    status: int
    rows_decoded: int
    bits: bytes  # upright, 1 is black, (width + 7) // 8 bytes a row, bits past the width clear


class Library:
    def __init__(self, path: Path) -> None:
        self._lib = ctypes.CDLL(str(path))
        self._lib.qrb_describe.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(_Info)]
        self._lib.qrb_decode.argtypes = [
            ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t,
            ctypes.POINTER(_DecodeOptions), ctypes.POINTER(_Result),
        ]
        self._lib.qrb_decode_defaults.argtypes = [ctypes.POINTER(_DecodeOptions)]
        self._lib.qrb_encode.argtypes = [
            ctypes.c_char_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_size_t,
            ctypes.POINTER(_EncodeOptions), ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
            ctypes.c_void_p,
        ]
        self._lib.qrb_encode_defaults.argtypes = [ctypes.POINTER(_EncodeOptions)]
        self._lib.qrb_free.argtypes = [ctypes.c_void_p]

    def decode(self, file: bytes) -> Decoded:
        info = _Info()
        if self._lib.qrb_describe(file, len(file), ctypes.byref(info)) != QRB_OK:
            raise ValueError("not a QRB file")
        stride = (info.width + 7) // 8
        pixels = ctypes.create_string_buffer(stride * info.height)
        result = _Result()
        options = _DecodeOptions()
        self._lib.qrb_decode_defaults(ctypes.byref(options))
        options.flags = QRB_DECODE_BLACK_IS_ONE
        self._lib.qrb_decode(file, len(file), pixels, stride, len(pixels), ctypes.byref(options),
                             ctypes.byref(result))
        return Decoded(info.width, info.height, info.orientation, result.status, result.rows_decoded,
                       pixels.raw)

    def encode(self, bits: bytes, width: int, height: int, orientation: int = 1) -> bytes:
        options = _EncodeOptions()
        self._lib.qrb_encode_defaults(ctypes.byref(options))
        options.orientation = orientation
        file = ctypes.c_void_p()
        size = ctypes.c_size_t()
        status = self._lib.qrb_encode(bits, width, height, 0, ctypes.byref(options), ctypes.byref(file),
                                      ctypes.byref(size), None)
        if status != QRB_OK:
            raise ValueError(f"encode failed with status {status}")
        try:
            return ctypes.string_at(file, size.value)
        finally:
            self._lib.qrb_free(file)
