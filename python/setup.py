"""The extension module qrb._qrb, built by the project's CMake build (the library and the
conversion library with it); everything else is in pyproject.toml. The build and its
metadata go to a temporary folder, so that a pip install leaves the source tree as it was."""

from __future__ import annotations

import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PACKAGE_DIR = Path(__file__).resolve().parent
SOURCE_DIR = PACKAGE_DIR.parent


def project_version() -> str:
    """The version of the CMake project, so that the package and the library agree."""
    text = (SOURCE_DIR / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(qrb VERSION ([0-9.]+)", text)
    if found is None:
        raise RuntimeError("no project(qrb VERSION ...) in CMakeLists.txt")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE_DIR), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DQRB_BUILD_TESTS=OFF", "-DQRB_BUILD_TOOLS=OFF", "-DQRB_BUILD_BENCH=OFF",
            "-DQRB_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "_qrb", "-j", jobs], check=True)
        built = list((build / "python" / "qrb").glob("_qrb*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the build made no single extension module: {built}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


def scratch_folder() -> str:
    """A folder for setuptools' build and egg-info, removed when this process ends."""
    folder = tempfile.mkdtemp(prefix="qrb-python-build-")
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    return folder


scratch = scratch_folder()
setup(
    version=project_version(),
    options={"build": {"build_base": scratch}, "egg_info": {"egg_base": scratch}},
    ext_modules=[Extension("qrb._qrb", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
