"""The installed manual pages, rendered by man -l, and qrbtool's bash completion, run by
bash with bash-completion's helpers as an interactive shell runs it."""

from __future__ import annotations

import os
import re
import subprocess
from pathlib import Path

import pytest
from conftest import Installed


def rendered(page: Path) -> str:
    done = subprocess.run(["man", "--warnings", "-l", str(page)], env=dict(os.environ, MANWIDTH="100"),
                          capture_output=True, text=True, check=True)
    assert done.stderr == "", done.stderr  # groff's warnings
    return done.stdout


def help_options(command: list[str], env: dict[str, str]) -> set[str]:
    """The options --help lists: those that begin a line, in the options block or the usage."""
    done = subprocess.run(command + ["--help"], capture_output=True, text=True, env=env, check=True)
    listed = set(re.findall(r"^  (?:-\w, )?(--[a-z][\w-]*)", done.stdout, re.M))
    usage = done.stdout.split("\n\n", 1)[0] if command[-1].endswith("qrbtrace") else ""
    return listed | set(re.findall(r"\[(--[a-z][\w-]*)", usage))


@pytest.mark.parametrize("command", ["info", "convert", "encode", "bench", "verify"])
def test_qrbtool_page_has_every_option_of_each_command(installed: Installed, command: str) -> None:
    page = rendered(installed.man_page("qrbtool"))
    section = page.split(f"\nqrbtool {command}\n", 1)[1].split("\nqrbtool ", 1)[0]
    options = help_options([str(installed.qrbtool), command], installed.library_env())
    assert options, command
    for option in options:
        assert re.search(rf"^\s+(-\w, )?{option}\b", section, re.M), (command, option)


def test_qrbtrace_page_has_every_option_of_its_help(installed: Installed) -> None:
    page = rendered(installed.man_page("qrbtrace"))
    options = help_options([str(installed.qrbtrace)], installed.library_env())
    assert len(options) >= 10
    options_section = page.split("\nOPTIONS\n", 1)[1]
    for option in options:
        assert re.search(rf"^\s+{option}\b", options_section, re.M), option


def complete(installed: Installed, line: str, folder: Path) -> list[str]:
    """What bash offers for the last word of `line` (a word ending in a space completes a
    new one), in `folder`."""
    words = line.split()
    if line.endswith(" "):
        words.append("")
    script = (
        "source /usr/share/bash-completion/bash_completion\n"
        f"source {installed.completion}\n"
        f"COMP_WORDS=({' '.join(repr(w) for w in words)}); COMP_CWORD={len(words) - 1}\n"
        f"COMP_LINE={line!r}; COMP_POINT=${{#COMP_LINE}}\n"
        "_qrbtool qrbtool \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n"
    )
    done = subprocess.run(["bash", "-c", script], cwd=folder, capture_output=True, text=True, check=True)
    return sorted(filter(None, done.stdout.splitlines()))


def test_completion_offers_commands_options_values_and_file_types(installed: Installed, tmp_path: Path) -> None:
    for name in ("page.qrb", "scan.png", "notes.txt"):
        (tmp_path / name).write_bytes(b"")
    (tmp_path / "pages").mkdir()
    cases = {
        "qrbtool con": ["convert"],
        "qrbtool help en": ["encode"],
        "qrbtool ver": ["verify"],
        "qrbtool convert --ke": ["--keep-partial", "--keywords"],
        "qrbtool convert -f ": ["pbm", "pdf", "png", "tiff"],
        "qrbtool info ": ["page.qrb", "pages"],
        "qrbtool encode ": ["page.qrb", "pages", "scan.png"],
        "qrbtool convert --outdir ": ["pages"],
        "qrbtool convert page.qrb -o ": ["notes.txt", "page.qrb", "pages", "scan.png"],
        "qrbtool bench --repeat ": [],
    }
    for line, expected in cases.items():
        assert complete(installed, line, tmp_path) == expected, line
