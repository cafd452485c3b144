"""The Debian packages' own files, unpacked into a scratch root by scripts/test-debs.sh
(the desktop tests run on the same root): the files where Debian's programs look for
them, the Python package and the C pkg-config file used from there."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

MULTIARCH = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True, text=True,
                           check=True).stdout.strip()


@pytest.fixture(scope="module")
def root() -> Path:
    value = os.environ.get("QRB_DEB_ROOT")
    if not value:
        raise RuntimeError("QRB_DEB_ROOT is not set: run these tests through scripts/test-debs.sh")
    return Path(value)


@pytest.fixture(scope="module")
def sample() -> Path:
    return Path(__file__).resolve().parents[2] / "testdata/conformance/files/page-rose-dither-mw2.qrb"


def pkg_config_variable(package: str, variable: str) -> str:
    return subprocess.run(["pkg-config", f"--variable={variable}", package], capture_output=True, text=True,
                          check=True).stdout.strip()


def magick_coder_path() -> str:
    """Where ImageMagick looks for its coders, as it says itself."""
    configure = subprocess.run(["convert", "-list", "configure"], capture_output=True, text=True, check=True).stdout
    return next(line.split()[1] for line in configure.splitlines() if line.startswith("CODER_PATH"))


def test_files_are_where_debian_s_programs_look(root: Path) -> None:
    # gdk-pixbuf's trigger refreshes the loaders' cache from this folder, Qt looks for
    # plugins here, file managers for thumbnailers, shared-mime-info for types, man for
    # pages and bash-completion for completions (loaded on demand, by the command's name);
    # ImageMagick for coders and (on its configuration path) magic, libvips for modules.
    loaders = pkg_config_variable("gdk-pixbuf-2.0", "gdk_pixbuf_moduledir")
    coders = magick_coder_path()
    vips_series = ".".join(subprocess.run(["pkg-config", "--modversion", "vips"], capture_output=True, text=True,
                                          check=True).stdout.split(".")[:2])
    for path in [
        f"{coders}/qrb.so",
        f"{coders}/qrb.la",
        f"{coders}/../../config-Q16/magic.xml",
        f"/usr/lib/{MULTIARCH}/vips-modules-{vips_series}/vips-qrb.so",
        f"{loaders}/libpixbufloader-qrb.so",
        f"/usr/lib/{MULTIARCH}/qt6/plugins/imageformats/libqqrb.so",
        f"/usr/lib/{MULTIARCH}/qt5/plugins/imageformats/libqqrb.so",
        "/usr/share/thumbnailers/qrb.thumbnailer",
        "/usr/share/applications/qrb-image-viewer.desktop",
        "/usr/share/mime/packages/qrb.xml",
        "/usr/share/file/magic/qrb",
        f"/usr/lib/{MULTIARCH}/libqrb.so.0",
        f"/usr/lib/{MULTIARCH}/pkgconfig/qrb-c.pc",
        "/usr/bin/qrbtool",
        "/usr/bin/qrbtrace",
        "/usr/share/man/man1/qrbtool.1.gz",
        "/usr/share/man/man1/qrbtrace.1.gz",
        pkg_config_variable("bash-completion", "completionsdir") + "/qrbtool",
    ]:
        assert (root / path.lstrip("/")).exists(), path


def test_python_package_decodes_a_page(root: Path, sample: Path) -> None:
    env = dict(os.environ, PYTHONPATH=str(root / "usr/lib/python3/dist-packages"))
    code = "import qrb, sys; page = qrb.decode(sys.argv[1]); print(qrb.__file__, page.array.shape)"
    done = subprocess.run(["/usr/bin/python3", "-c", code, str(sample)], env=env, capture_output=True, text=True,
                          check=True)
    assert done.stdout.startswith(str(root)), done.stdout
    assert done.stdout.strip().endswith("(368, 560)")


@pytest.mark.parametrize("static", [False, True])
def test_c_program_builds_with_qrb_c_pc(root: Path, sample: Path, tmp_path: Path, static: bool) -> None:
    env = dict(os.environ, PKG_CONFIG_PATH=str(root / f"usr/lib/{MULTIARCH}/pkgconfig"))

    def flags(*args: str) -> list[str]:
        return subprocess.run(["pkg-config", *args, "qrb-c"], env=env, capture_output=True, text=True,
                              check=True).stdout.split()

    source = Path(__file__).resolve().parents[1] / "packaging/consumer/main.c"
    program = tmp_path / "consumer"
    libraries = (["-Wl,-Bstatic", *flags("--static", "--libs"), "-Wl,-Bdynamic"] if static
                 else [*flags("--libs"), f"-Wl,-rpath,{root}/usr/lib/{MULTIARCH}"])
    subprocess.run(["gcc", "-std=c99", "-Wall", "-Werror", *flags("--cflags"), str(source), "-o", str(program),
                    *libraries], check=True)
    done = subprocess.run([str(program), str(sample)], capture_output=True, text=True, check=True)
    assert done.stdout == "qrb 0.1.0: 560 x 368, done, 368 rows\n"
    linked = subprocess.run(["ldd", str(program)], capture_output=True, text=True, check=True).stdout
    assert ("libqrb.so.0" in linked) != static, linked


def test_libqrb0_exports_what_its_symbols_file_lists(root: Path) -> None:
    # The C API alone, each name listed once in debian/libqrb0.symbols, which
    # dpkg-gensymbols puts into the package; a symbol added without a line there would
    # give programs no dependency on the version that brought it.
    listed = set()
    symbols = Path(__file__).resolve().parents[2] / "debian/libqrb0.symbols"
    for line in symbols.read_text().splitlines():
        if line.startswith(" "):
            listed.add(line.split()[0].split("@")[0])
    done = subprocess.run(["nm", "-D", "--defined-only", str(root / f"usr/lib/{MULTIARCH}/libqrb.so.0")],
                          capture_output=True, text=True, check=True)
    exported = {line.split()[-1] for line in done.stdout.splitlines()}
    assert exported == listed
