"""The Python manual's examples (docs/python.md) run as written: its python blocks in
order, and its commands, from a folder laid out like the repository's root after a build."""

from __future__ import annotations

import re
import subprocess
from pathlib import Path

import pytest

import qrb
from conftest import SOURCE_DIR

COMMAND = "PYTHONPATH=build/python /usr/bin/python3 "


def python_section() -> str:
    return (SOURCE_DIR / "docs" / "python.md").read_text()


@pytest.fixture
def root(tmp_path: Path, monkeypatch) -> Path:
    """samples/ of the repository and build/python holding the package under test."""
    (tmp_path / "samples").symlink_to(SOURCE_DIR / "samples")
    (tmp_path / "build").mkdir()
    (tmp_path / "build" / "python").symlink_to(Path(qrb.__file__).resolve().parents[1])
    monkeypatch.chdir(tmp_path)
    return tmp_path


def test_python_blocks_run(root):
    blocks = re.findall(r"^```python\n(.*?)^```", python_section(), re.S | re.M)
    assert len(blocks) >= 3
    for block in blocks:
        exec(compile(block, "docs/python.md", "exec"), {"__name__": "__readme__"})
    assert (root / "build" / "rose.qrb").is_file()


def test_commands_run(root):
    commands = [line for line in python_section().splitlines() if line.startswith(COMMAND)]
    assert any("-m qrb.archive" in line for line in commands)
    for line in commands:
        done = subprocess.run(line, shell=True, capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, f"{line}\n{done.stdout}{done.stderr}"
    assert len(list((root / "build" / "samples-png").glob("*.png"))) == 4
