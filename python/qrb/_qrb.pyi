# The extension module's calls, as the package's Python modules use them.
from typing import Any

import numpy as np

version: str

def describe(data: Any) -> dict[str, Any] | str: ...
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
def format_extension(name: str) -> str | None: ...
def convert_file(
    source: str,
    output: str,
    format: str,
    keep_partial: bool,
    coded_order: bool,
    dpi: int,
    max_pixels: int,
) -> dict[str, Any]: ...
def find_inputs(operands: list[str], skip_folder: str) -> tuple[list[tuple[str, str]], int]: ...
