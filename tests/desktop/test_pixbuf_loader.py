"""The gdk-pixbuf loader, found by its installed path: registered by
gdk-pixbuf-query-loaders, then used by gdk-pixbuf-thumbnailer through the installed
thumbnailer entry and by a program that loads as GTK programs do, whole and in pieces."""

from __future__ import annotations

import configparser
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from conftest import Installed, Reference, black_pixels, read_pnm


@pytest.fixture(scope="module")
def loader_env(installed: Installed, xdg_env: dict[str, str], sanitizer_env: dict[str, str],
               tmp_path_factory: pytest.TempPathFactory) -> dict[str, str]:
    """GDK_PIXBUF_MODULE_FILE made by gdk-pixbuf-query-loaders for the installed loader
    and the system's, and the installed type."""
    query = os.environ.get("QRB_GDK_PIXBUF_QUERY_LOADERS") or "gdk-pixbuf-query-loaders"
    system_dir = Path("/usr/lib") / installed.loader.relative_to(installed.root / "usr/lib").parent
    others = [m for m in sorted(system_dir.glob("*.so")) if m.name != installed.loader.name]
    modules = [str(installed.loader), *map(str, others)]
    env = dict(installed.library_env(), **sanitizer_env)
    cache = subprocess.run([query, *modules], env=env, capture_output=True, text=True, check=True).stdout
    assert f'"{installed.loader}"' in cache and '"image/x-qrb"' in cache
    path = tmp_path_factory.mktemp("loaders") / "loaders.cache"
    path.write_text(cache)
    return dict(xdg_env, **installed.library_env(), GDK_PIXBUF_MODULE_FILE=str(path))


def pixbuf_read(env: dict[str, str], out: Path, files: list[Path], chunk: int = 0,
                size: int | None = None) -> dict[str, list[str]]:
    args = [os.environ["QRB_PIXBUF_READ"]]
    args += ["--size", str(size), str(out)] if size else [str(out), str(chunk)]
    done = subprocess.run(args + [str(f) for f in files], env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return {fields[0]: fields[1:] for fields in (line.split("\t") for line in done.stdout.splitlines())}


def area_average(pbm: Path, width: int, height: int) -> bytes:
    """qrbtool's page at `width` x `height` as RGB grey: the page's rows and columns divided
    evenly among the output's, each output pixel the rounded share of white in its own."""
    _, page_width, page_height, data = read_pnm(pbm)
    page = np.unpackbits(np.frombuffer(data, np.uint8).reshape(page_height, -1), axis=1, count=page_width)

    def starts(size: int, out: int) -> np.ndarray:
        return (np.arange(out + 1, dtype=np.int64) * size + out - 1) // out

    rows, columns = starts(page_height, height), starts(page_width, width)
    black = np.add.reduceat(np.add.reduceat(page.astype(np.int64), rows[:-1], axis=0), columns[:-1], axis=1)
    area = np.outer(np.diff(rows), np.diff(columns))
    grey = (255 - (255 * black + area // 2) // area).astype(np.uint8)
    return np.repeat(grey, 3, axis=1).tobytes()


def test_thumbnailer_entry_makes_qrbtool_s_page_scaled(
    installed: Installed, loader_env: dict[str, str], sanitizer_env: dict[str, str], samples: list[Path],
    tmp_path: Path
) -> None:
    entry = configparser.ConfigParser(interpolation=None)
    entry.read(installed.thumbnailer)
    assert entry["Thumbnailer Entry"]["MimeType"] == "image/x-qrb;"
    command = entry["Thumbnailer Entry"]["Exec"]
    for sample in samples:
        thumbnail = tmp_path / f"{sample.stem}-thumbnail.png"
        # The file manager's substitutions: %s the size, %u the URI, %o the output.
        args = [part.replace("%s", "256").replace("%u", sample.as_uri()).replace("%o", str(thumbnail))
                for part in shlex.split(command)]
        subprocess.run(args, env=dict(loader_env, **sanitizer_env), check=True, capture_output=True)
        pbm = tmp_path / f"{sample.stem}.pbm"
        subprocess.run([str(installed.qrbtool), "convert", str(sample), "-o", str(pbm)], check=True,
                       env=installed.library_env())
        scaled = tmp_path / "scaled"
        scaled.mkdir(exist_ok=True)
        pixbuf_read(loader_env, scaled, [thumbnail])
        made = read_pnm(scaled / f"{thumbnail.name}.ppm")
        assert max(made[1], made[2]) == 256
        # The loader decodes to the size itself: each pixel the share of white in the page
        # pixels that fall in it.
        assert made[3] == area_average(pbm, made[1], made[2]), sample.name


@pytest.mark.parametrize("chunk", [0, 700])
def test_every_file_loads_as_qrbtool_decodes_it(
    loader_env: dict[str, str], samples: list[Path], conformance_files: list[Path],
    reference: dict[str, Reference], tmp_path: Path, chunk: int
) -> None:
    """Whole, and 700 bytes a write: the pixels are qrbtool's, a damaged file keeps its
    recovered rows and says so, a file that is no QRB page gives no pixbuf. The program
    fails when a row reported before the end changes later."""
    files = samples + conformance_files
    said = pixbuf_read(loader_env, tmp_path, files, chunk=chunk)
    for file in files:
        outcome, early, size, message = said[file.name]
        expected = reference[file.name]
        # Not QRB, or a page cut short of its header (damaged, but with no rows to keep).
        if expected.status == 3 or (expected.status == 1 and not expected.pbm):
            assert outcome == "failed", file.name
            continue
        width, height, rows = black_pixels(expected.pbm) if expected.pbm else (0, 0, [])
        if expected.status == 6:  # refused: an empty image, or one over the pixel limit
            assert outcome == "failed", file.name
            assert "nothing to show" in message or "more than the 1073741824 pixels" in message, message
            continue
        assert size == f"{width}x{height}", file.name
        if expected.status == 0:
            assert outcome == "ok", (file.name, message)
        else:
            assert expected.status == 1, file.name
            assert outcome == "error" and "rows recovered" in message, (file.name, outcome, message)
        assert black_pixels(tmp_path / f"{file.name}.ppm") == (width, height, rows), file.name
    if chunk:
        # A page in many pieces is shown before its end.
        assert all(int(said[s.name][1]) > 0 for s in samples)


def test_pixel_limit_refuses_before_any_pixel(loader_env: dict[str, str], tmp_path: Path) -> None:
    header = bytearray(24)
    header[0:4] = b"VESK"
    header[16:20] = (65535).to_bytes(2, "little") + (65535).to_bytes(2, "little")
    header[20] = 1
    huge = tmp_path / "huge.qrb"
    huge.write_bytes(bytes(header) + bytes(64))
    outcome, _, size, message = pixbuf_read(loader_env, tmp_path, [huge], chunk=16)["huge.qrb"]
    assert (outcome, size) == ("failed", "65535x65535")
    assert "more than the 1073741824 pixels" in message


def test_a_smaller_size_is_decoded_to_and_damaged_pages_keep_their_rows(
    loader_env: dict[str, str], conformance_files: list[Path], reference: dict[str, Reference], tmp_path: Path
) -> None:
    """Asked for a smaller size, the loader decodes to it: a damaged page gives the picture
    of its recovered rows (as a thumbnail should), not an error."""
    def larger(file: Path) -> bool:  # than the 16 x 16 asked for
        pbm = reference[file.name].pbm
        return pbm is not None and max(read_pnm(pbm)[1:3]) > 16

    damaged = [f for f in conformance_files if reference[f.name].status == 1 and larger(f)]
    whole = [f for f in conformance_files if reference[f.name].status == 0 and larger(f)]
    assert damaged and whole, "no conformance files larger than 16 pixels"
    said = pixbuf_read(loader_env, tmp_path, whole[:20] + damaged, size=16)
    for file in whole[:20] + damaged:
        assert said[file.name][0] == "ok", (file.name, said[file.name])
        _, width, height, pixels = read_pnm(tmp_path / f"{file.name}.ppm")
        assert max(width, height) == 16, file.name
        pbm = reference[file.name].pbm
        assert pbm is not None
        assert pixels == area_average(pbm, width, height), file.name


def test_a_huge_page_is_thumbnailed_in_bounded_memory(
    installed: Installed, loader_env: dict[str, str], sanitizer_env: dict[str, str], tmp_path: Path
) -> None:
    """A 224-byte file claiming 32,768 x 32,768 pixels: within the library's pixel limit,
    but a 3 GiB pixbuf at its own size. Loaded whole it is refused before any pixel; the
    thumbnailer gets its 256-pixel picture, decoded at that size."""
    header = bytearray(224)
    header[0:4] = b"VESK"
    header[16:20] = (32768).to_bytes(2, "little") + (32768).to_bytes(2, "little")
    header[20] = 1
    huge = tmp_path / "huge.qrb"
    huge.write_bytes(bytes(header))
    outcome, _, size, message = pixbuf_read(loader_env, tmp_path, [huge], chunk=0)["huge.qrb"]
    assert (outcome, size) == ("failed", "32768x32768") and "bytes" in message, message

    entry = configparser.ConfigParser(interpolation=None)
    entry.read(installed.thumbnailer)
    thumbnail = tmp_path / "huge.png"
    args = [part.replace("%s", "256").replace("%u", huge.as_uri()).replace("%o", str(thumbnail))
            for part in shlex.split(entry["Thumbnailer Entry"]["Exec"])]
    # The thumbnailer's peak memory, alone in a process of its own.
    measure = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], check=True); "
               "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    done = subprocess.run([sys.executable, "-c", measure, *args], env=dict(loader_env, **sanitizer_env),
                          capture_output=True, text=True, check=True)
    assert thumbnail.exists()
    assert int(done.stdout) < 400 * 1024, f"{done.stdout} KiB"


def test_the_same_file_gets_the_same_words_from_qrbtool_gdk_pixbuf_and_qt(
    installed: Installed, loader_env: dict[str, str], samples: list[Path], tmp_path: Path
) -> None:
    """The library's words for a short file and a cut one, with their figures, whichever
    program reads it (gdk-pixbuf's sniffing hands the loader no file shorter than the
    header's fixed bytes, and Qt gives no words for a file it cannot open at all)."""
    whole = samples[0].read_bytes()
    cut = tmp_path / "cut.qrb"
    cut.write_bytes(whole[: len(whole) // 2])
    short = tmp_path / "short.qrb"
    short.write_bytes(whole[:20])
    info = subprocess.run([str(installed.qrbtool), "info", str(cut), str(short)], env=installed.library_env(),
                          capture_output=True, text=True)
    verify = subprocess.run([str(installed.qrbtool), "verify", str(cut), str(short)], env=installed.library_env(),
                            capture_output=True, text=True)
    pixbuf = pixbuf_read(loader_env, tmp_path, [cut])
    qt = subprocess.run([os.environ["QRB_QT6_READ"], str(tmp_path), str(cut)],
                        env=dict(installed.library_env(), QT_PLUGIN_PATH=str(installed.qt_plugins[6])),
                        capture_output=True, text=True, check=True).stdout.split("\t")
    recovered = re.search(r"coded data end early: \d+ of \d+ rows recovered", verify.stdout)
    assert recovered, verify.stdout
    for surface, said, words in [
        ("qrbtool info", info.stdout + info.stderr, "20 bytes, shorter than a QRB header"),
        ("qrbtool verify", verify.stdout, "20 bytes, shorter than a QRB header"),
        ("gdk-pixbuf", pixbuf["cut.qrb"][3], recovered.group(0)),
        ("Qt", qt[4], recovered.group(0)),
    ]:
        assert words in said, (surface, said)
