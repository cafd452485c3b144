"""Fixtures of the Python package's tests. CTest runs them with the build's python folder on
PYTHONPATH and QRB_QRBTOOL naming the qrbtool binary; a missing package is a failure."""

from __future__ import annotations

import gzip
import importlib.util
import io
import os
from pathlib import Path

import pytest

_NEEDED = ("numpy", "PIL", "dask", "distributed")
_MISSING = [name for name in _NEEDED if importlib.util.find_spec(name) is None]
if _MISSING:
    raise RuntimeError(
        f"the Python tests need {', '.join(_MISSING)}: bash scripts/install-deps.sh python"
    )

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

SOURCE_DIR = Path(__file__).resolve().parents[2]
PAGES = SOURCE_DIR / "testdata" / "pages"


@pytest.fixture(scope="session")
def qrbtool() -> str:
    path = os.environ.get("QRB_QRBTOOL", "")
    if not path or not os.access(path, os.X_OK):
        pytest.fail("QRB_QRBTOOL must name the built qrbtool (the tests run through ctest)")
    return path


def read_page(name: str) -> np.ndarray:
    """A page of testdata/pages as bool (height, width), True = black."""
    with gzip.open(PAGES / f"{name}.pbm.gz") as file:
        image = Image.open(io.BytesIO(file.read()))
        return ~np.asarray(image)


@pytest.fixture(scope="session")
def text_page() -> np.ndarray:
    return read_page("tasn1-01")


@pytest.fixture(scope="session")
def dither_page() -> np.ndarray:
    return read_page("rose-dither")
