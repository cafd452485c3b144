"""What the desktop tests run against: an installed tree (a scratch install of the build,
or the packages unpacked), the helper programs that load images as GTK and Qt programs
do, qrbtool for the expected pixels, and the test files."""

from __future__ import annotations

import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest


def _required(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set: run the desktop tests through ctest or scripts/build-debs.sh")
    return value


def _only(root: Path, pattern: str) -> Path:
    found = sorted(root.glob(pattern))
    if len(found) != 1:
        raise RuntimeError(f"expected one {pattern} under {root}, found {[str(f) for f in found]}")
    return found[0]


@dataclass(frozen=True)
class Installed:
    """The files an install put in place, found where they belong under the root."""

    root: Path
    mime_xml: Path
    magic: Path
    loader: Path
    thumbnailer: Path
    desktop_entry: Path
    qt_plugins: dict[int, Path]  # by Qt's major version, the folder holding imageformats/
    library_dir: Path  # where libqrb.so.0 is
    qrbtool: Path
    qrbtrace: Path
    completion: Path

    def man_page(self, name: str) -> Path:
        return _only(self.root / "usr/share/man/man1", f"{name}.1*")

    def library_env(self) -> dict[str, str]:
        """An environment in which the installed modules find the installed library."""
        env = dict(os.environ)
        env["LD_LIBRARY_PATH"] = os.pathsep.join(filter(None, [str(self.library_dir), env.get("LD_LIBRARY_PATH")]))
        return env


@pytest.fixture(scope="session")
def installed() -> Installed:
    root = Path(_required("QRB_DESKTOP_ROOT"))
    share = root / "usr/share"
    return Installed(
        root=root,
        mime_xml=_only(share, "mime/packages/qrb.xml"),
        magic=_only(share, "file/magic/qrb"),
        loader=_only(root, "usr/lib/**/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-qrb.so"),
        thumbnailer=_only(share, "thumbnailers/qrb.thumbnailer"),
        desktop_entry=_only(share, "applications/qrb-image-viewer.desktop"),
        qt_plugins={
            major: _only(root, f"usr/lib/**/qt{major}/plugins/imageformats/libqqrb.so").parent.parent
            for major in (6, 5)
        },
        library_dir=_only(root, "usr/lib/**/libqrb.so.0").parent,
        qrbtool=root / "usr/bin/qrbtool",
        qrbtrace=root / "usr/bin/qrbtrace",
        completion=_only(share, "bash-completion/completions/qrbtool"),
    )


@dataclass(frozen=True)
class Packages:
    """The build's Python package (its folder, for PYTHONPATH), the JavaScript package of
    the WebAssembly tree, and the node that runs it: the other surfaces a file is read on."""

    python: Path
    js: Path
    node: Path


@pytest.fixture(scope="session")
def packages() -> Packages:
    return Packages(python=Path(_required("QRB_PYTHON_PACKAGE_PATH")), js=Path(_required("QRB_JS_PACKAGE")),
                    node=Path(_required("QRB_NODE")))


@pytest.fixture(scope="session")
def sanitizer_env() -> dict[str, str]:
    """For programs of the system that load an instrumented module: its runtimes first."""
    preload = os.environ.get("QRB_SANITIZER_PRELOAD", "")
    if not preload:
        return {}
    return {"LD_PRELOAD": preload, "ASAN_OPTIONS": "detect_leaks=0"}


@pytest.fixture(scope="session")
def mime_data(installed: Installed, tmp_path_factory: pytest.TempPathFactory) -> Path:
    """A data folder with the installed type compiled by update-mime-database beside the
    system's, and the desktop entry with its MIME cache, for XDG_DATA_DIRS."""
    data = tmp_path_factory.mktemp("xdg-data")
    (data / "mime/packages").mkdir(parents=True)
    shutil.copy(installed.mime_xml, data / "mime/packages")
    subprocess.run(["update-mime-database", str(data / "mime")], check=True, capture_output=True)
    (data / "applications").mkdir()
    shutil.copy(installed.desktop_entry, data / "applications")
    subprocess.run(["update-desktop-database", str(data / "applications")], check=True)
    return data


@pytest.fixture(scope="session")
def xdg_env(mime_data: Path, tmp_path_factory: pytest.TempPathFactory) -> dict[str, str]:
    home = tmp_path_factory.mktemp("home")
    env = dict(os.environ)
    env.update(
        XDG_DATA_DIRS=f"{mime_data}:/usr/share",
        XDG_DATA_HOME=str(home / "data"),
        XDG_CONFIG_HOME=str(home / "config"),
        XDG_CACHE_HOME=str(home / "cache"),
        HOME=str(home),
    )
    return env


@pytest.fixture(scope="session")
def testdata() -> Path:
    return Path(_required("QRB_TESTDATA"))


@pytest.fixture(scope="session")
def samples() -> list[Path]:
    found = sorted(Path(_required("QRB_SAMPLES")).glob("*.qrb"))
    assert found, "no samples"
    return found


@pytest.fixture(scope="session")
def conformance_files(testdata: Path) -> list[Path]:
    found = sorted((testdata / "conformance/files").glob("*.qrb"))
    assert len(found) > 100, "the conformance files are missing"
    return found


def read_pnm(path: Path) -> tuple[str, int, int, bytes]:
    """A binary PBM (P4), PGM (P5) or PPM (P6): its kind, width, height and pixel bytes."""
    data = path.read_bytes()
    fields: list[bytes] = []
    at = 0
    wanted = 3 if data.startswith(b"P4") else 4
    while len(fields) < wanted:
        while data[at : at + 1].isspace() or data[at : at + 1] == b"#":
            if data[at : at + 1] == b"#":
                at = data.index(b"\n", at)
            at += 1
        end = at
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return fields[0].decode(), int(fields[1]), int(fields[2]), data[at + 1 :]


def black_pixels(path: Path) -> tuple[int, int, list[bytes]]:
    """A PBM's, PGM's or PPM's size and rows as one byte a pixel, 1 for black; a PGM or PPM
    pixel must be pure black or pure white."""
    kind, width, height, pixels = read_pnm(path)
    rows: list[bytes] = []
    if kind == "P4":
        stride = (width + 7) // 8
        for y in range(height):
            row = pixels[y * stride : (y + 1) * stride]
            rows.append(bytes((row[x >> 3] >> (7 - (x & 7))) & 1 for x in range(width)))
        return width, height, rows
    assert kind in ("P5", "P6")
    channels = 3 if kind == "P6" else 1
    for y in range(height):
        row = pixels[y * width * channels : (y + 1) * width * channels]
        assert set(row) <= {0, 255}, f"{path}: row {y} is not black and white"
        rows.append(bytes(1 if row[channels * x] == 0 else 0 for x in range(width)))
    return width, height, rows


@dataclass(frozen=True)
class Reference:
    """What qrbtool makes of a file: its exit status, and its pixels (recovered rows of a
    damaged file too) as a PBM."""

    status: int
    pbm: Path | None


@pytest.fixture(scope="session")
def reference(
    installed: Installed, conformance_files: list[Path], samples: list[Path], tmp_path_factory: pytest.TempPathFactory
) -> dict[str, Reference]:
    out = tmp_path_factory.mktemp("qrbtool")
    result: dict[str, Reference] = {}
    for file in samples + conformance_files:
        pbm = out / (file.stem + ".pbm")
        done = subprocess.run(
            [str(installed.qrbtool), "convert", "--keep-partial", str(file), "-o", str(pbm)],
            capture_output=True,
            env=installed.library_env(),
        )
        result[file.name] = Reference(done.returncode, pbm if pbm.exists() else None)
    return result
