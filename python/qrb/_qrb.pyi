# The extension module's calls, as the package's Python modules use them.
from typing import Any

import numpy as np

version: str
HEADER_SIZE: int
MAX_SIDE: int
status_names: list[str]

def recognise(head: bytes) -> int: ...

def describe(data: Any, file_bytes: int | None = None) -> dict[str, Any] | str: ...
def decode(data: Any, coded_order: bool, max_pixels: int) -> dict[str, Any]: ...
def encode(
    packed: np.ndarray,
    width: int,
    one_is_black: bool,
    orientation: int,
    mode_word: int,
    wide_runs: bool,
    synthesise_all: bool,
) -> bytes: ...
def convert_file(
    source: str,
    output: str,
    format: str,
    keep_partial: bool,
    coded_order: bool,
    dpi: int,
    max_pixels: int,
    *,
    pdfa: str = "2b",
    embed_sources: bool = False,
    ocr: str = "",
    within: str = "",
    prove: bool = True,
    hashes: bool = False,
) -> dict[str, Any]: ...
def check_ocr_languages(languages: str) -> None: ...
def write_file(path: str, data: bytes, *, within: str = "") -> None: ...
def write_bag_tags(
    bag: str,
    sources: list[tuple[str, str, str]],
    *,
    software: str,
    converted: int,
    failed: int,
    date: str = "",
) -> None: ...
def sha256_file(path: str) -> str: ...
def verify_file(path: str) -> dict[str, Any]: ...
def output_is_whole(output: str, format: str, source: str) -> bool: ...
def plan_archive(
    sources: list[str], out: str, format: str, *, name_skipped: bool = False
) -> tuple[list[tuple[str, str]], int] | tuple[list[tuple[str, str]], list[str], list[str]]: ...
def prepare_folders(out: str, outputs: list[str]) -> None: ...

FORMATS: tuple[str, ...]
DEFAULT_MAX_PIXELS: int
MAX_DPI: int
SUSPECT_UNREAD_BYTES: int
BAG_PAYLOAD: str
