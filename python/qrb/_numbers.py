"""Integer arguments as Python or numpy integers; a bool is refused, as it is no count."""

from __future__ import annotations

import operator
from typing import Any

import numpy as np


def whole_number(value: Any, name: str) -> int:
    """`value` as an int: any integer type (``int``, ``numpy.int64``, ...) but ``bool``.

    >>> whole_number(np.uint16(3), "mode_word")
    3
    """
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be an integer, not a bool ({value!r})")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
