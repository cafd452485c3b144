"""The Qt plugin, for Qt 6 and for Qt 5, found by its installed path through
QT_PLUGIN_PATH: QImageReader and QImage read every file as qrbtool decodes it, as
Format_Mono."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest
from conftest import Installed, Reference, black_pixels


@pytest.mark.parametrize("major", [6, 5])
def test_every_file_reads_as_qrbtool_decodes_it(
    installed: Installed, samples: list[Path], conformance_files: list[Path], reference: dict[str, Reference],
    tmp_path: Path, major: int
) -> None:
    env = dict(installed.library_env(), QT_PLUGIN_PATH=str(installed.qt_plugins[major]))
    files = samples + conformance_files
    done = subprocess.run([os.environ[f"QRB_QT{major}_READ"], str(tmp_path), *map(str, files)], env=env,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    said = {fields[0]: fields[1:] for fields in (line.split("\t") for line in done.stdout.splitlines())}
    for file in files:
        outcome, image_format, size, damage, plain = said[file.name]
        expected = reference[file.name]
        # Not QRB; an empty image; a page cut short of its header (damaged, no rows to keep).
        if expected.status in (3, 6) or not expected.pbm:
            assert (outcome, plain) == ("failed", "null"), file.name
            continue
        width, height, rows = black_pixels(expected.pbm)
        assert (image_format, size) == ("Mono", f"{width}x{height}"), file.name
        if expected.status == 0:
            assert (outcome, damage, plain) == ("ok", "-", "image"), file.name
        else:
            # The recovered rows, the damage named; QImage(path) gives nothing.
            assert (outcome, plain) == ("error", "null") and "rows recovered" in damage, (file.name, damage)
        assert black_pixels(tmp_path / f"{file.name}.pbm") == (width, height, rows), file.name


@pytest.mark.parametrize("major", [6, 5])
def test_a_device_read_error_is_named_as_one(installed: Installed, samples: list[Path], tmp_path: Path,
                                             major: int) -> None:
    """Reads that fail halfway through the file: the rows read are kept and the device's
    error is named, not taken for coded data that end early."""
    env = dict(installed.library_env(), QT_PLUGIN_PATH=str(installed.qt_plugins[major]))
    sample = samples[0]
    half = sample.stat().st_size // 2
    done = subprocess.run([os.environ[f"QRB_QT{major}_READ"], "--fail-after", str(half), str(tmp_path), str(sample)],
                          env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    outcome, image_format, _, damage, _ = done.stdout.rstrip("\n").split("\t")[1:]
    assert (outcome, image_format, damage) == ("error", "Mono", "QRB cannot be read: read error")
