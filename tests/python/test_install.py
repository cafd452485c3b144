"""cmake --install puts the package where Debian's python3 looks under the prefix, and it
imports from there with nothing of the build tree."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest


def test_installed_package_imports(tmp_path: Path):
    build, cmake = os.environ.get("QRB_BUILD_DIR"), os.environ.get("QRB_CMAKE")
    if not build or not cmake:
        pytest.fail("QRB_BUILD_DIR and QRB_CMAKE must name the build and cmake "
                    "(the tests run through ctest)")
    prefix = tmp_path / "prefix"
    subprocess.run([cmake, "--install", build, "--prefix", str(prefix)],
                   check=True, capture_output=True)
    version = f"python{sys.version_info.major}.{sys.version_info.minor}"
    packages = prefix / "lib" / version / "dist-packages"
    assert (packages / "qrb" / "py.typed").is_file()

    # For the default prefix that is a folder Debian's interpreter searches by itself.
    listing = "import site; print('\\n'.join(site.getsitepackages()))"
    searched = subprocess.run([sys.executable, "-c", listing],
                              check=True, capture_output=True, text=True).stdout.split()
    assert f"/usr/local/lib/{version}/dist-packages" in searched

    check = ("import qrb, qrb.pillow, qrb.archive; print(qrb.__file__); "
             "print(qrb.info(qrb.encode([[1]])).width)")
    # Nothing of the build on the path; a sanitizer build's preloaded runtimes stay.
    kept = ("PATH", "LD_PRELOAD", "ASAN_OPTIONS")
    env = {name: os.environ[name] for name in kept if name in os.environ}
    env["PYTHONPATH"] = str(packages)
    done = subprocess.run([sys.executable, "-c", check], env=env, cwd=tmp_path,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    location, width = done.stdout.split()
    assert Path(location).is_relative_to(packages) and width == "1"
