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
from conftest import Installed, Packages, Reference, black_pixels, read_pnm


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


# Each reads the files named after it and prints, a line each, the file's name, what the
# call was, its outcome (ok, damaged or not-qrb) and its words.
_PYTHON_READ = """
import sys, qrb
for path in sys.argv[1:]:
    for call in (qrb.info, qrb.decode):
        try:
            call(path)
            kind, words = "ok", ""
        except qrb.DamagedError as error:
            kind, words = "damaged", str(error)
        except qrb.NotQrbError as error:
            kind, words = "not-qrb", str(error)
        print(path.rsplit("/", 1)[-1], call.__name__, kind, words, sep="\t")
"""
_NODE_READ = """
import { readFileSync } from 'node:fs';
const qrb = await import(process.env.QRB_JS_INDEX);
await qrb.init();
for (const path of process.argv.slice(1)) {
  for (const call of [qrb.info, qrb.decode]) {
    let kind = 'ok';
    let words = '';
    try {
      call(readFileSync(path));
    } catch (error) {
      kind = error instanceof qrb.DamagedError ? 'damaged' : error instanceof qrb.NotQrbError ? 'not-qrb' : 'other';
      words = error.message;
    }
    console.log([path.split('/').pop(), call.name, kind, words].join('\\t'));
  }
}
"""


def test_the_same_file_gets_the_same_kind_and_words_on_every_surface(
    installed: Installed, packages: Packages, loader_env: dict[str, str], samples: list[Path], tmp_path: Path
) -> None:
    """A page cut in its header (an empty file too) is a damaged page, bytes no QRB header
    begins with are not a QRB file, and a page cut in its coded data is damaged with the
    rows recovered: the same kind and the library's words, with their figures, from qrbtool,
    Python, JavaScript, gdk-pixbuf and Qt. gdk-pixbuf's sniffing hands the loader no file
    shorter than the header's fixed bytes, Qt gives no words for a file it cannot open at
    all, and info reads the header alone: those read the page cut in its coded data only
    (gdk-pixbuf and Qt) or not (info)."""
    whole = samples[0].read_bytes()
    png_start = b"\x89PNG\r\n\x1a\n" + bytes(100)
    files = {
        "empty.qrb": (b"", "damaged", "damaged page: 0 bytes, shorter than a QRB header"),
        "short.qrb": (whole[:20], "damaged", "damaged page: 20 bytes, shorter than a QRB header"),
        "hi.qrb": (b"hi", "not-qrb", "not a QRB file (2 bytes, shorter than a QRB header)"),
        "other.qrb": (png_start, "not-qrb", "not a QRB file"),
        "cut.qrb": (whole[: len(whole) // 2], "damaged", None),  # the rows recovered, found below
    }
    paths = []
    for name, (data, _, _) in files.items():
        (tmp_path / name).write_bytes(data)
        paths.append(str(tmp_path / name))

    said: dict[tuple[str, str], tuple[str, str]] = {}  # (surface, file) -> (kind, words)
    kinds = {0: "ok", 1: "damaged", 3: "not-qrb"}
    for command in ("info", "verify"):
        for path in paths:
            done = subprocess.run([str(installed.qrbtool), command, path], env=installed.library_env(),
                                  capture_output=True, text=True)
            line = done.stdout.splitlines()[0] if done.stdout else done.stderr
            said[(f"qrbtool {command}", Path(path).name)] = (kinds.get(done.returncode, str(done.returncode)), line)
    reads = {
        "Python": [sys.executable, "-c", _PYTHON_READ, *paths],
        "JavaScript": [str(packages.node), "--input-type=module", "-e", _NODE_READ, *paths],
    }
    env = dict(installed.library_env(), PYTHONPATH=str(packages.python), QRB_JS_INDEX=str(packages.js / "index.js"))
    for surface, args in reads.items():
        done = subprocess.run(args, env=env, capture_output=True, text=True)
        assert done.returncode == 0, (surface, done.stderr)
        for line in done.stdout.splitlines():
            name, call, kind, words = line.split("\t")
            said[(f"{surface} {call}", name)] = (kind, words)
    cut = tmp_path / "cut.qrb"
    pixbuf = pixbuf_read(loader_env, tmp_path, [cut])
    said[("gdk-pixbuf", "cut.qrb")] = ("damaged" if pixbuf["cut.qrb"][0] == "failed" or pixbuf["cut.qrb"][3] else "ok",
                                       pixbuf["cut.qrb"][3])
    qt = subprocess.run([os.environ["QRB_QT6_READ"], str(tmp_path), str(cut)],
                        env=dict(installed.library_env(), QT_PLUGIN_PATH=str(installed.qt_plugins[6])),
                        capture_output=True, text=True, check=True).stdout.split("\t")
    said[("Qt", "cut.qrb")] = ("damaged" if qt[4] else "ok", qt[4])

    recovered = re.search(r"coded data end early: \d+ of \d+ rows recovered", said[("qrbtool verify", "cut.qrb")][1])
    assert recovered, said[("qrbtool verify", "cut.qrb")]
    for (surface, name), (kind, words) in said.items():
        _, want_kind, want_words = files[name]
        if surface in ("qrbtool info", "Python info", "JavaScript info") and name == "cut.qrb":
            want_kind, want_words = "ok", None  # the header alone is whole
        assert kind == want_kind, (surface, name, kind, words)
        if name == "cut.qrb" and want_kind == "damaged":
            want_words = recovered.group(0)
        if want_words is not None:
            assert want_words in words, (surface, name, words)
    readers = [f"{layer} {call}" for layer in ("qrbtool", "Python", "JavaScript")
               for call in (("info", "verify") if layer == "qrbtool" else ("info", "decode"))]
    assert set(said) == {(reader, name) for reader in readers for name in files} | {
        ("gdk-pixbuf", "cut.qrb"), ("Qt", "cut.qrb")}, sorted(said)
