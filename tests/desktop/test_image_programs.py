"""The ImageMagick coder and the libvips loader, found by their installed paths through
the programs' own environment variables (MAGICK_CODER_MODULE_PATH and
MAGICK_CONFIGURE_PATH; VIPSHOME), driven through the real programs: convert, identify,
vips (its own loader and magickload), vipsheader and vipsthumbnail."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Callable

import pytest
from conftest import Installed, Reference, _only, black_pixels, read_pnm

# A picture and pages of text (the samples, both orientations) and, of the conformance
# files: odd widths, a page stored the other way, damage (cut short, invalid data, a header
# alone, a page claiming more rows than it codes), no QRB page at all.
CONFORMANCE = [
    "syn-vstripes1-w65-h6-mw2.qrb",
    "page-rose-dither-mw2-pol1-or1.qrb",
    "trunc-page-rose-dither-mw0-19083.qrb",
    "flip-page-rose-dither-mw0-192.qrb",
    "trunc-hdronly-mw0.qrb",
    "hdr-size-256.qrb",
    "trunc-hdr-00.qrb",
    "hdr-byte20-0.qrb",
]

MAX_PIXELS = 1 << 30  # qrb::kDefaultMaxPixels

# 65,535 x 65,535 pixels coded bottom-up by libqrb's encoder (22 KB): a black square of
# 8,192 pixels at the top left of the upright page, a frame, the diagonal, and a line every
# 16,384 columns.
HUGE_PAGE = Path(__file__).parent / "files/page-65535-square.qrb"


@pytest.fixture(scope="module")
def magick_env(installed: Installed, sanitizer_env: dict[str, str]) -> dict[str, str]:
    """The installed coder first on ImageMagick's coder path, the system's coders after it,
    and the installed magic on its configuration path."""
    coders = _only(installed.root, "usr/lib/**/ImageMagick-6*/modules-Q16/coders/qrb.la").parent
    config = _only(installed.root, "usr/lib/**/ImageMagick-6*/config-Q16/magic.xml").parent
    system = Path("/usr/lib") / coders.relative_to(installed.root / "usr/lib")
    assert (system / "png.la").exists(), system
    return dict(installed.library_env(), **sanitizer_env, MAGICK_CODER_MODULE_PATH=f"{coders}:{system}",
                MAGICK_CONFIGURE_PATH=str(config))


@pytest.fixture(scope="module")
def vips_env(installed: Installed, magick_env: dict[str, str], tmp_path_factory: pytest.TempPathFactory
             ) -> dict[str, str]:
    """VIPSHOME at a folder whose modules folder holds the installed loader and the
    system's other modules (magickload's among them), as libvips's own folder would."""
    loader = _only(installed.root, "usr/lib/**/vips-modules-*/vips-qrb.so")
    relative = loader.parent.relative_to(installed.root / "usr/lib")
    home = tmp_path_factory.mktemp("vipshome")
    modules = home / relative
    modules.mkdir(parents=True)
    others = [m for m in sorted((Path("/usr/lib") / relative).glob("*.so")) if m.name != loader.name]
    for module in [loader, *others]:
        (modules / module.name).symlink_to(module)
    assert (modules / "vips-magick.so").exists(), others
    return dict(magick_env, VIPSHOME=str(home))


@pytest.fixture(scope="module")
def files(samples: list[Path], testdata: Path) -> list[Path]:
    return samples + [testdata / "conformance/files" / name for name in CONFORMANCE]


VIPS_PROGRAMS = ("vips", "vipsheader", "vipsthumbnail")


def program(command: list[str], env: dict[str, str]) -> list[str]:
    """`command`, but under the sanitizers a libvips program is run by vips_run, which makes
    the same calls instrumented: Debian 12's own hang before their first line with the
    sanitizer runtime preloaded."""
    if command[0] in VIPS_PROGRAMS and env.get("LD_PRELOAD"):
        return [os.environ["QRB_VIPS_RUN"], *command]
    return command


def run(command: list[str], env: dict[str, str], stdin: bytes | None = None) -> subprocess.CompletedProcess[str]:
    command = program(command, env)
    done = subprocess.run(command, input=stdin, env=env, capture_output=True)
    return subprocess.CompletedProcess(command, done.returncode, done.stdout.decode(errors="replace"),
                                       done.stderr.decode(errors="replace"))


def nameless(file: Path, folder: Path) -> Path:
    copy = folder / file.stem.replace(".", "-")
    shutil.copyfile(file, copy)
    return copy


# Each program writes `out` from `file`, given by name or (marked True) on its standard
# input: ImageMagick a PBM, libvips a PGM (libvips 8.14's PBM writer misplaces the last bits
# of a row whose width is no multiple of 8). libvips reads a pipe through qrbload_source.
PROGRAMS: dict[str, tuple[str, bool, Callable[[Path, Path], list[str]]]] = {
    "convert": (".pbm", False, lambda file, out: ["convert", str(file), str(out)]),
    "convert, nameless": (".pbm", False, lambda file, out: ["convert", str(nameless(file, out.parent)), str(out)]),
    "convert qrb:": (".pbm", False, lambda file, out: ["convert", f"qrb:{nameless(file, out.parent)}", str(out)]),
    "convert, a pipe": (".pbm", True, lambda file, out: ["convert", "qrb:-", str(out)]),
    "vips copy": (".pgm", False, lambda file, out: ["vips", "copy", str(file), str(out)]),
    "vips copy, a pipe": (".pgm", True, lambda file, out: ["vips", "copy", "stdin", str(out)]),
    "vips magickload": (".pgm", False, lambda file, out: ["vips", "magickload", str(file), str(out)]),
}


@pytest.mark.parametrize("program", PROGRAMS)
def test_programs_give_qrbtool_s_pixels(
    program: str, files: list[Path], reference: dict[str, Reference], vips_env: dict[str, str], tmp_path: Path
) -> None:
    """The pixels are qrbtool's, upright; a damaged file gives its recovered rows and
    warns with them (ImageMagick's and libvips's convention for a partial read; vips's
    magickload drops ImageMagick's warnings); a file that is no QRB page, or is cut inside
    its header, gives nothing."""
    for file in files:
        expected = reference[file.name]
        suffix, piped, command = PROGRAMS[program]
        out = tmp_path / f"{file.stem}{suffix}"
        done = run(command(file, out), vips_env, file.read_bytes() if piped else None)
        if expected.status == 3 or (expected.status == 1 and not expected.pbm):
            assert done.returncode != 0 and not out.exists(), (file.name, done.stderr)
            continue
        assert done.returncode == 0, (file.name, done.stderr)
        if expected.status == 1 and program != "vips magickload":
            assert "rows recovered" in done.stderr, (file.name, done.stderr)
        assert black_pixels(out) == black_pixels(expected.pbm), (program, file.name)


def info(installed: Installed, file: Path) -> dict[str, object]:
    done = subprocess.run([str(installed.qrbtool), "info", "--json", str(file)], capture_output=True, text=True,
                          env=installed.library_env())
    return json.loads(done.stdout)


def test_headers_say_size_depth_and_upright(
    installed: Installed, files: list[Path], reference: dict[str, Reference], vips_env: dict[str, str]
) -> None:
    """identify: the size, 1 bit, upright; vipsheader: the size and the metadata, the
    damage found without any pixel kept."""
    for file in files:
        expected = reference[file.name]
        identify = run(["identify", "-format", "%m %w %h %z %[orientation]", str(file)], vips_env)
        header = run(["vipsheader", "-a", str(file)], vips_env)
        if expected.status == 3 or not expected.pbm:
            assert identify.returncode != 0 and header.returncode != 0, file.name
            continue
        facts = info(installed, file)
        width, height = facts["width"], facts["height"]
        assert identify.stdout == f"QRB {width} {height} 1 TopLeft", (file.name, identify.stderr)
        fields = dict(line.split(": ", 1) for line in header.stdout.splitlines())
        assert (fields["width"], fields["height"], fields["bands"], fields["format"]) == (
            str(width), str(height), "1", "uchar"), file.name
        assert fields["qrb-orientation"] == str(facts["orientation"]), file.name
        assert fields["qrb-damaged"] == ("1" if expected.status == 1 else "0"), file.name


def test_fail_on_and_resource_limits_refuse(
    testdata: Path, samples: list[Path], vips_env: dict[str, str], tmp_path: Path
) -> None:
    """vips's fail_on makes damage an error (a cut from "truncated" on, invalid coded data
    from "error" on); ImageMagick's own limits and the project's pixel limit hold before
    any pixel."""
    files = testdata / "conformance/files"
    for name, fail_on, fails in [
        ("trunc-page-rose-dither-mw0-19083.qrb", "truncated", True),
        ("flip-page-rose-dither-mw0-192.qrb", "truncated", False),
        ("flip-page-rose-dither-mw0-192.qrb", "error", True),
    ]:
        done = run(["vips", "copy", f"{files / name}[fail_on={fail_on}]", str(tmp_path / "out.pbm")], vips_env)
        assert (done.returncode != 0) == fails, (name, fail_on, done.stderr)
        assert "rows recovered" in done.stderr
    done = run(["convert", "-limit", "width", "100", str(samples[0]), str(tmp_path / "limited.pbm")], vips_env)
    assert done.returncode != 0 and "exceeds limit" in done.stderr, done.stderr
    # The project's pixel limit, with ImageMagick's own lifted.
    for command in (["convert", "-limit", "width", "1MP", "-limit", "height", "1MP", "-limit", "area", "10GP",
                     str(HUGE_PAGE), str(tmp_path / "huge.pbm")],
                    ["vips", "copy", str(HUGE_PAGE), str(tmp_path / "huge.pgm")]):
        done = run(command, vips_env)
        assert done.returncode != 0 and f"more than the {MAX_PIXELS} pixels" in done.stderr, (command, done.stderr)


def pgm_of_shrink(pbm: Path, factor: int) -> tuple[int, int, bytes]:
    """The grey page of qrbtool's PBM averaged over blocks of factor x factor pixels (the
    blocks at the edges as far as the page goes), 0 black, 255 white, rounded."""
    width, height, rows = black_pixels(pbm)
    out_width, out_height = -(-width // factor), -(-height // factor)
    grey = bytearray()
    for by in range(out_height):
        block_rows = rows[by * factor:(by + 1) * factor]
        for bx in range(out_width):
            black = sum(sum(row[bx * factor:(bx + 1) * factor]) for row in block_rows)
            area = len(block_rows) * len(block_rows[0][bx * factor:(bx + 1) * factor])
            grey.append(255 - (255 * black + area // 2) // area)
    return out_width, out_height, bytes(grey)


@pytest.mark.parametrize("factor", [1, 3, 8])
def test_shrink_on_load_averages_blocks(
    factor: int, samples: list[Path], reference: dict[str, Reference], vips_env: dict[str, str], tmp_path: Path
) -> None:
    for sample in samples[:2]:
        out = tmp_path / f"{sample.stem}.pgm"
        assert run(["vips", "copy", f"{sample}[shrink={factor}]", str(out)], vips_env).returncode == 0
        kind, width, height, grey = read_pnm(out)
        assert (width, height, grey) == pgm_of_shrink(reference[sample.name].pbm, factor), sample.name


def test_thumbnails_are_those_of_qrbtool_s_page(
    samples: list[Path], reference: dict[str, Reference], vips_env: dict[str, str], tmp_path: Path
) -> None:
    for sample in samples:
        made, of_reference = tmp_path / f"{sample.stem}.pgm", tmp_path / f"{sample.stem}-reference.pgm"
        assert run(["vipsthumbnail", str(sample), "-s", "256", "-o", str(made)], vips_env).returncode == 0
        assert run(["vipsthumbnail", str(reference[sample.name].pbm), "-s", "256", "-o", str(of_reference)],
                   vips_env).returncode == 0
        assert read_pnm(made) == read_pnm(of_reference), sample.name
        assert max(read_pnm(made)[1:3]) == 256


def peak_kilobytes(command: list[str], env: dict[str, str]) -> tuple[subprocess.CompletedProcess[str], int]:
    """Runs `command` from a Python of its own, whose only child it is: the children's
    peak resident size getrusage gives there is the command's."""
    measure = ("import resource, subprocess, sys; done = subprocess.run(sys.argv[1:], capture_output=True, text=True);"
               " sys.stderr.write(done.stderr); print(done.returncode, resource.getrusage(resource.RUSAGE_CHILDREN)"
               ".ru_maxrss)")
    done = subprocess.run([sys.executable, "-c", measure, *program(command, env)], env=env, capture_output=True,
                          text=True, check=True)
    status, peak = done.stdout.split()
    return subprocess.CompletedProcess(command, int(status), "", done.stderr), int(peak)


def test_a_page_of_65535_squared_thumbnails_in_bounded_memory(vips_env: dict[str, str], tmp_path: Path) -> None:
    """Loaded whole it is over the pixel limit, refused with a shrink that would do; shrunk
    on load (vipsthumbnail of libvips 8.14 asks only the loaders it knows for a shrink, so
    the file's options ask here) every row is decoded and averaged in the memory of the
    small page."""
    thumbnail = tmp_path / "huge-thumbnail.pgm"
    done, _ = peak_kilobytes(["vipsthumbnail", str(HUGE_PAGE), "-s", "256", "-o", str(thumbnail)], vips_env)
    assert done.returncode != 0 and f"more than the {MAX_PIXELS} pixels" in done.stderr and "[shrink=" in done.stderr
    done, peak = peak_kilobytes(["vipsthumbnail", f"{HUGE_PAGE}[shrink=128]", "-s", "256", "-o", str(thumbnail)],
                                vips_env)
    assert done.returncode == 0 and "rows recovered" not in done.stderr, done.stderr
    print(f"vipsthumbnail of a page of 65535 x 65535 pixels, shrink 128: peak {peak} kB")
    assert peak < 256 * 1024, peak
    kind, width, height, grey = read_pnm(thumbnail)
    assert (width, height) == (256, 256)
    # The square, upright: its 32 x 32 pixels black, white beside and below it.
    assert grey[10 * width + 10] == 0 and grey[10 * width + 100] == 255 and grey[100 * width + 10] == 255
