"""The set-up of the archive's local worker processes (a Dask preload): Ctrl-C reaches the
whole process group, and it is the client's to handle; the client then closes the cluster."""

from __future__ import annotations

import signal
from typing import Any


def dask_setup(worker: Any) -> None:
    signal.signal(signal.SIGINT, signal.SIG_IGN)
