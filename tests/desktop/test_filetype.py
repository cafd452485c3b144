"""The file type as the desktop sees it: shared-mime-info through gio and xdg-mime, file(1)
with the installed magic, and the desktop entry that opens the type."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest
from conftest import Installed


def content_type(path: Path, env: dict[str, str]) -> str:
    done = subprocess.run(
        ["gio", "info", "-a", "standard::content-type", str(path)], env=env, capture_output=True, text=True, check=True
    )
    return done.stdout.rsplit("standard::content-type:", 1)[1].strip()


def xdg_filetype(path: Path, env: dict[str, str]) -> str:
    env = dict(env, XDG_CURRENT_DESKTOP="GNOME")
    done = subprocess.run(["xdg-mime", "query", "filetype", str(path)], env=env, capture_output=True, text=True)
    return done.stdout.strip()


@pytest.fixture(scope="module")
def named(tmp_path_factory: pytest.TempPathFactory, samples: list[Path]) -> dict[str, Path]:
    """A QRB page under its own name, under no extension and under another type's
    extension, and other types."""
    folder = tmp_path_factory.mktemp("named")
    page = samples[0]
    files = {
        "qrb": page,
        "no extension": folder / "page",
        "text name": folder / "page.txt",
        "png": page.with_suffix(".png"),
        "refused prefix": folder / "notes.qrb.data",
    }
    shutil.copy(page, files["no extension"])
    shutil.copy(page, files["text name"])
    files["refused prefix"].write_bytes(b"VESKOCRDocument text" + bytes(3) + b"\x01" + bytes(10))
    return files


@pytest.mark.parametrize(
    "case, expected",
    [
        ("qrb", "image/x-qrb"),
        ("no extension", "image/x-qrb"),  # the magic
        ("text name", "text/plain"),  # another type's extension wins over the magic
        ("png", "image/png"),
    ],
)
def test_gio_and_xdg_mime_name_the_type(
    named: dict[str, Path], xdg_env: dict[str, str], case: str, expected: str
) -> None:
    assert content_type(named[case], xdg_env) == expected
    assert xdg_filetype(named[case], xdg_env) == expected


def test_without_the_definition_the_page_is_unknown(named: dict[str, Path], tmp_path: Path) -> None:
    # What the tests above show is the installed definition's doing.
    env = dict(os.environ, XDG_DATA_DIRS="/usr/share", XDG_DATA_HOME=str(tmp_path))
    assert content_type(named["qrb"], env) == "application/octet-stream"


def file_says(magic: str, paths: list[Path]) -> dict[str, str]:
    done = subprocess.run(
        ["file", "-m", magic, "--separator", "\t", *map(str, paths)], capture_output=True, text=True, check=True
    )
    return {Path(name).name: said.strip() for name, said in (line.split("\t", 1) for line in done.stdout.splitlines())}


def test_file_names_qrb_files_and_nothing_else(
    installed: Installed, conformance_files: list[Path], samples: list[Path], named: dict[str, Path],
    tmp_path: Path
) -> None:
    # qrbtool says which files are QRB and what their headers hold.
    files = samples + conformance_files
    info = subprocess.run(
        [str(installed.qrbtool), "info", *map(str, files)], capture_output=True, text=True,
        env=installed.library_env(),
    )
    header = re.compile(r"^(.*): QRB image, (\d+ x \d+), orientation (\d)")
    expected: dict[str, str] = {}
    for line in info.stdout.splitlines():
        if match := header.match(line):
            expected[Path(match[1]).name] = f"QRB bilevel image, {match[2]}, orientation {match[3]}"
    assert len(expected) > 100
    others = [named["png"], named["refused prefix"]]
    for kind in ("tiff", "pbm"):
        other = tmp_path / f"page.{kind}"
        subprocess.run([str(installed.qrbtool), "convert", str(samples[0]), "-o", str(other)], check=True,
                       env=installed.library_env())
        others.append(other)
    said = file_says(f"{installed.magic}:/usr/share/misc/magic", files + others)
    for file in files:
        if file.name in expected:
            assert said[file.name] == expected[file.name], file.name
        else:
            assert "QRB" not in said[file.name], file.name
    assert said[named["png"].name].startswith("PNG image data")
    assert said["page.tiff"].startswith("TIFF image data")
    assert said["page.pbm"].startswith("Netpbm image data")
    assert "QRB" not in said[named["refused prefix"].name]
    mime = subprocess.run(["file", "-b", "--mime-type", "-m", str(installed.magic), str(samples[0])],
                          capture_output=True, text=True, check=True)
    assert mime.stdout.strip() == "image/x-qrb"


def test_desktop_entry_is_valid_and_opens_the_type(installed: Installed, xdg_env: dict[str, str]) -> None:
    subprocess.run(["desktop-file-validate", str(installed.desktop_entry)], check=True)
    env = dict(xdg_env, XDG_CURRENT_DESKTOP="GNOME")
    default = subprocess.run(["xdg-mime", "query", "default", "image/x-qrb"], env=env, capture_output=True,
                             text=True, check=True)
    assert default.stdout.strip() == installed.desktop_entry.name
    assert "eog %U" in installed.desktop_entry.read_text()
