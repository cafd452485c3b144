"""pip builds and installs the package offline from its sources, with Debian's setuptools,
pybind11 and CMake, into a virtual environment that sees the system's packages, and leaves
the source tree as it found it."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import SOURCE_DIR

# What the package is built from: the library, the conversion library and the package.
_SOURCES = ("CMakeLists.txt", "cmake", "include", "src", "convert", "python")


def tracked_sources() -> list[str]:
    """The files below _SOURCES that git tracks or would track: the sources, and nothing it
    ignores (what an earlier build or pip run left in the work tree)."""
    listed = subprocess.run(["git", "-C", str(SOURCE_DIR), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard", "--", *_SOURCES], capture_output=True, text=True)
    assert listed.returncode == 0, f"the pip test copies the files git knows: {listed.stderr}"
    return [name for name in listed.stdout.split("\0") if name and (Path(SOURCE_DIR) / name).is_file()]


def files_below(folder: Path) -> set[str]:
    return {str(path.relative_to(folder)) for path in folder.rglob("*") if not path.is_dir()}


def test_pip_installs_the_package_offline(tmp_path: Path):
    tree = tmp_path / "source"
    for name in tracked_sources():
        copy = tree / name
        copy.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(Path(SOURCE_DIR) / name, copy)
    copied = files_below(tree)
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
    assert files_below(tree) == copied, "pip left files in the source tree"

    check = ("import qrb, qrb.pillow, qrb.archive; print(qrb.__file__); "
             "print(qrb.info(qrb.encode([[1]])).width)")
    done = subprocess.run([str(python), "-c", check], env=env, cwd=tmp_path,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    location, width = done.stdout.split()
    assert Path(location).is_relative_to(env_dir) and width == "1"
