"""pip builds and installs the package offline from its sources, with Debian's setuptools,
pybind11 and CMake, into a virtual environment that sees the system's packages."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import SOURCE_DIR

# What the package is built from: the library, the conversion library and the package.
_SOURCES = ("CMakeLists.txt", "cmake", "include", "src", "convert", "python")


def test_pip_installs_the_package_offline(tmp_path: Path):
    tree = tmp_path / "source"
    for name in _SOURCES:
        source, copy = Path(SOURCE_DIR) / name, tree / name
        copy.parent.mkdir(parents=True, exist_ok=True)
        if source.is_dir():
            shutil.copytree(source, copy)
        else:
            shutil.copyfile(source, copy)
    env_dir = tmp_path / "env"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(env_dir)], check=True)
    python = env_dir / "bin" / "python"
    kept = ("PATH", "HOME", "LD_PRELOAD", "ASAN_OPTIONS")
    env = {name: os.environ[name] for name in kept if name in os.environ}
    env["CMAKE_BUILD_PARALLEL_LEVEL"] = str(min(4, os.cpu_count() or 1))
    env["PIP_NO_INDEX"] = "1"  # nothing may come from the network
    installed = subprocess.run(
        [str(python), "-m", "pip", "install", "--no-build-isolation", str(tree / "python")],
        env=env, cwd=tmp_path, capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout[-4000:] + installed.stderr[-4000:]

    check = ("import qrb, qrb.pillow, qrb.archive; print(qrb.__file__); "
             "print(qrb.info(qrb.encode([[1]])).width)")
    done = subprocess.run([str(python), "-c", check], env=env, cwd=tmp_path,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    location, width = done.stdout.split()
    assert Path(location).is_relative_to(env_dir) and width == "1"
