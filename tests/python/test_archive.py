"""Archive conversion on a local Dask cluster of two worker processes: the outputs agree
with qrbtool's, damaged and non-QRB files fail and are listed, a re-run resumes only what
is unchanged, a worker killed mid-run changes nothing, nothing is written through a link,
and the run's own troubles (names, a held folder, a cluster that does not start, a full
disk, Ctrl-C) each end in a line, not a traceback; --bag makes a bag sha256sum accepts."""

from __future__ import annotations

import contextlib
import fcntl
import hashlib
import json
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import threading
from collections.abc import Iterable
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import qrb
from conftest import SOURCE_DIR, read_page

CONFORMANCE = SOURCE_DIR / "testdata" / "conformance" / "files"
from qrb.archive import LOCK_NAME, MANIFEST_NAME, ArchiveError, cluster_client, convert_archive


@pytest.fixture(scope="module")
def client():
    with cluster_client(workers=2) as client:
        yield client


@pytest.fixture(scope="module")
def archive(tmp_path_factory) -> Path:
    """Good pages in nested folders, one named otherwise, a truncated file, one of invalid
    data, and two files that are not QRB, whatever their names."""
    root = tmp_path_factory.mktemp("archive")
    text, dither = read_page("tasn1-02"), read_page("rose-dither")
    (root / "2024" / "jan").mkdir(parents=True)
    (root / "2025").mkdir()
    (root / "2024" / "jan" / "letter.qrb").write_bytes(qrb.encode(text, orientation=4))
    (root / "2024" / "rose.QRB").write_bytes(qrb.encode(dither, polarity="black-is-0", mode_word=2))
    (root / "2025" / "top.scan").write_bytes(qrb.encode(text[:1200], mode_word=1))
    whole = qrb.encode(dither)
    (root / "2025" / "cut.qrb").write_bytes(whole[: len(whole) // 2])
    flipped = CONFORMANCE / "flip-page-rose-dither-mw0-199.qrb"
    shutil.copy(flipped, root / "2025" / "flipped.qrb")
    # Not named .qrb: one that is would be a damaged page.
    (root / "notes.pages").write_text("not a page, only a note about the pages\n")
    (root / "index.txt").write_text("ignored\n")
    return root


GOOD = {"2024/jan/letter", "2024/rose", "2025/top"}
FAILED = {"2025/cut": "damaged", "2025/flipped": "damaged"}


def manifest(out: Path) -> list[dict]:
    """The manifest's records without their timings."""
    lines = (out / MANIFEST_NAME).read_text().splitlines()
    return [{k: v for k, v in json.loads(line).items() if k != "seconds"} for line in lines]


def tree(out: Path) -> dict[str, bytes]:
    return {str(p.relative_to(out)): p.read_bytes() for p in sorted(out.rglob("*")) if p.is_file()
            and p.name not in (MANIFEST_NAME, LOCK_NAME)}


def pixels(path: Path) -> np.ndarray:
    with Image.open(path) as im:
        return np.asarray(im.convert("1"))


def same_document(path: Path, expected: Path) -> None:
    """Equal bytes but for the times (a PDF's dates and file identifier, a TIFF's DateTime)."""
    def masked(data: bytes) -> bytes:
        blank = lambda match: b"x" * len(match.group(0))  # noqa: E731
        times = (rb"/(Creation|Mod)Date \([^)]*\)|/ID \[[^\]]*\]|<xmp:\w+Date>[^<]*<"
                 rb"|\d{4}:\d\d:\d\d \d\d:\d\d:\d\d")
        return re.sub(times, blank, data)

    if path.suffix != ".pdf":
        np.testing.assert_array_equal(pixels(path), pixels(expected))
    assert masked(path.read_bytes()) == masked(expected.read_bytes())


@pytest.mark.parametrize(
    "format, extension, options",
    [
        ("png", ".png", {}),
        ("tiff", ".tif", {"dpi": 200}),
        ("pbm", ".pbm", {"coded_order": True}),
        ("pdf", ".pdf", {"dpi": 300}),
    ],
)
def test_converts_like_qrbtool(client, archive, tmp_path, qrbtool, format, extension, options):
    out = tmp_path / "out"
    summary = convert_archive([archive], out, format=format, client=client, progress=False,
                              **options)
    assert (summary.converted, summary.skipped, summary.not_qrb) == (3, 0, 2)
    assert {Path(r.output).with_suffix("").as_posix(): r.status for r in summary.failed} == FAILED
    assert set(tree(out)) == {name + extension for name in GOOD}

    records = manifest(out)
    assert [r["source"] for r in records] == sorted(r["source"] for r in records)
    skipped = [(r["source"], r["output"]) for r in records if r["status"] == "not-qrb"]
    assert skipped == [(str(archive / "index.txt"), ""), (str(archive / "notes.pages"), "")]
    by_output = {Path(r["output"]).with_suffix("").as_posix(): r for r in records if r["output"]}
    letter, cut = by_output["2024/jan/letter"], by_output["2025/cut"]
    assert letter["rows_recovered"] == letter["rows"] == 3300
    assert cut["rows"] == 368 and 0 < cut["rows_recovered"] < 368
    assert cut["bytes"] == 0 and "coded data end early" in cut["message"]

    flags = [f"--dpi={options['dpi']}"] if "dpi" in options else []
    flags += ["--coded-order"] if options.get("coded_order") else []
    for name in GOOD:
        record = by_output[name]
        converted = out / record["output"]
        assert record["status"] == "done" and record["bytes"] == converted.stat().st_size
        expected = tmp_path / ("qrbtool" + extension)
        subprocess.run([qrbtool, "convert", str(archive / record["source"]), "-o", str(expected),
                        *flags], check=True)
        same_document(converted, expected)


def test_keep_partial_writes_damaged_pages_and_still_fails(client, archive, tmp_path, capsys):
    out = tmp_path / "out"
    summary = convert_archive([archive / "2025"], out, keep_partial=True, client=client,
                              progress=True)
    assert capsys.readouterr().err.endswith("] 3/3 files\n")
    failed = sorted((r.output, r.status) for r in summary.failed)
    assert failed == [("cut.png", "damaged"), ("flipped.png", "damaged")]
    assert all(r.bytes == (out / r.output).stat().st_size > 0 for r in summary.failed)
    assert "recovered rows written" in summary.failed[0].message


def test_rerun_resumes(client, archive, tmp_path):
    out = tmp_path / "out"
    convert_archive([archive], out, client=client, progress=False)
    first, outputs = manifest(out), tree(out)
    # An output lost, one cut short, and the line a killed run left half-written.
    (out / "2025" / "top.png").unlink()
    with open(out / "2024" / "rose.png", "r+b") as cut:
        cut.truncate(100)
    with open(out / MANIFEST_NAME, "a") as lines:
        lines.write('{"source": "/x", "outp')

    summary = convert_archive([archive], out, client=client, progress=False)
    assert (summary.converted, summary.skipped, len(summary.failed)) == (2, 1, 2)
    assert manifest(out) == first and tree(out) == outputs
    again = convert_archive([archive], out, client=client, progress=False)
    assert (again.converted, again.skipped) == (0, 3)
    # Other options make other outputs under the same names.
    other = convert_archive([archive], out, dpi=150, client=client, progress=False)
    assert (other.converted, other.skipped) == (3, 0)


def _open_for_writing(fifo: Path) -> int:
    """Opens `fifo` for writing: returns once a reader has opened it, which is the point
    the test chooses; fails after two minutes with none."""
    opened: dict[str, int] = {}
    opener = threading.Thread(target=lambda: opened.update(fd=os.open(fifo, os.O_WRONLY)), daemon=True)
    opener.start()
    opener.join(timeout=120)
    if "fd" not in opened:
        with contextlib.suppress(OSError):  # let the opener go
            os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
        pytest.fail(f"nothing opened {fifo.name} for reading")
    return opened["fd"]


def _reader_of(fifo: Path, pids: Iterable[int]) -> int:
    """The process among `pids` that holds `fifo` open."""
    for pid in pids:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            with contextlib.suppress(OSError):
                if os.readlink(f"/proc/{pid}/fd/{fd}") == str(fifo):
                    return pid
    pytest.fail(f"no worker holds {fifo.name} open")


def test_killed_worker_loses_nothing(client, tmp_path):
    source = tmp_path / "many"
    pages = [qrb.encode(read_page(name)) for name in ("tasn1-04", "tasn1-05", "rose-dither")]
    for i in range(240):
        folder = source / f"box{i % 6}"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / f"page{i:03}.qrb").write_bytes(pages[i % len(pages)])

    calm = tmp_path / "calm"
    convert_archive([source], calm, client=client, batch_size=4, progress=False)

    # One more page, first of all and held back in a FIFO: the worker that reads it is
    # killed while it waits, its batch unfinished, with the rest of the run still to come;
    # the page is written once the batch's retry opens the FIFO again.
    held = tmp_path / "held.qrb"
    os.mkfifo(held)
    out = tmp_path / "disturbed"
    run = threading.Thread(target=convert_archive, args=([held, source], out),
                           kwargs={"client": client, "batch_size": 4, "progress": False})
    workers = client.run(os.getpid)
    run.start()
    writer = _open_for_writing(held)
    killed = _reader_of(held, workers.values())
    process = os.pidfd_open(killed)
    os.kill(killed, signal.SIGKILL)
    # Gone, its end of the FIFO with it, before the FIFO is opened for the retry.
    assert select.select([process], [], [], 60)[0], "the killed worker did not end"
    os.close(process)
    os.close(writer)
    writer = _open_for_writing(held)
    os.write(writer, pages[0])
    os.close(writer)
    run.join(timeout=120)
    assert not run.is_alive()

    records = manifest(out)
    assert [r["status"] for r in records if r["source"].endswith("held.qrb")] == ["done"]
    assert [r for r in records if not r["source"].endswith("held.qrb")] == manifest(calm)
    assert all(r["status"] == "done" for r in records) and len(records) == 241
    assert {k: v for k, v in tree(out).items() if not k.startswith("held.")} == tree(calm)

    # The nanny started a new worker in place of the killed one.
    client.wait_for_workers(2, timeout=60)
    pids = set(client.run(os.getpid).values())
    assert len(pids) == 2 and killed not in pids


def run_command(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", "qrb.archive", *args],
                          capture_output=True, text=True, timeout=120)


def test_command_line(client, archive, tmp_path):
    out = tmp_path / "out"
    done = run_command(str(archive), "--out", str(out), "--scheduler", client.scheduler.address)
    assert done.returncode == 1, done.stderr
    assert "5 files: 3 converted, 0 already done, 2 failed, 2 skipped as not QRB" in done.stdout
    # The job's report, as qrbtool words it: each failure in the sources' order, the summary.
    report = [line for line in done.stderr.splitlines() if line.startswith("qrb.archive: ")]
    assert len(report) == 3 and "cut.qrb: coded data end early" in report[0]
    assert report[2] == "qrb.archive: 2 of 5 files failed, 2 in the folders skipped as not QRB"

    missing = run_command(str(tmp_path / "nowhere"), "--out", str(out))
    assert missing.returncode == 2 and "no such file or folder" in missing.stderr
    assert run_command(str(archive), "--out", str(out), "--workers", "0").returncode == 2
    assert run_command(str(archive), "--out", str(out), "--format", "gif").returncode == 2
    unreachable = run_command(str(archive), "--out", str(out), "--scheduler",
                              "tcp://127.0.0.1:1", "--startup-timeout", "1")
    assert unreachable.returncode == 2
    assert unreachable.stderr.startswith("qrb.archive: cannot reach the scheduler at ")
    assert "Traceback" not in unreachable.stderr


def test_clashing_outputs_are_refused(archive, tmp_path):
    (tmp_path / "a" / "2025").mkdir(parents=True)
    shutil.copy(archive / "2025" / "cut.qrb", tmp_path / "a" / "2025" / "cut.qrb")
    with pytest.raises(qrb.archive.ArchiveError, match="would both be written to .*2025/cut.png"):
        convert_archive([archive, tmp_path / "a"], tmp_path / "out")


def test_a_page_claiming_too_many_pixels_is_refused(client, tmp_path):
    # 185 bytes claiming 65,535 x 65,535 pixels: refused on the worker before decoding.
    (tmp_path / "in").mkdir()
    header = b"VESK" + bytes(12) + (65535).to_bytes(2, "little") * 2 + bytes([1, 0x20, 0, 0])
    (tmp_path / "in" / "bomb.qrb").write_bytes(header + b"\xaa" * 161)
    summary = convert_archive([tmp_path / "in"], tmp_path / "out", client=client, progress=False)
    [record] = summary.failed
    assert record.status == "refused" and "pixels" in (record.message or "")
    assert not (tmp_path / "out" / "bomb.png").exists()


def test_tasks_sweep_part_files_a_killed_run_left(client, archive, tmp_path):
    # A part file is a writer's while its process runs: one of a process that has ended
    # is left over from a killed run; one of a running process is in use.
    finished = subprocess.Popen(["true"])
    finished.wait()
    out = tmp_path / "out"  # the files of 2025 go straight into it
    out.mkdir()
    stale = out / f".top.png.qrbtool-{finished.pid}-42.part"
    live = out / f".top.png.qrbtool-{os.getpid()}-43.part"
    for part in (stale, live):
        part.write_bytes(b"half a page")
    convert_archive([archive / "2025"], out, client=client, progress=False)
    assert not stale.exists()
    assert live.exists()


def test_pdf_options_pass_through(client, archive, tmp_path):
    out = tmp_path / "out"
    summary = convert_archive([archive], out, format="pdf", embed_sources=True, ocr="eng",
                              client=client, progress=False)
    assert summary.converted == 3
    for record in manifest(out):
        if record["status"] != "done":
            continue
        assert record["options"]["pdfa"] == "3b" and record["options"]["ocr"] == "eng"
        pdf = str(out / record["output"])
        listing = subprocess.run(["pdfdetach", "-list", pdf], capture_output=True, text=True,
                                 check=True).stdout
        assert listing.startswith("1 embedded files")
        meta = subprocess.run(["pdfinfo", "-meta", pdf], capture_output=True, text=True,
                              check=True).stdout
        assert "<pdfaid:part>3</pdfaid:part>" in meta
        fonts = subprocess.run(["pdffonts", pdf], capture_output=True, text=True,
                               check=True).stdout
        assert "GlyphLessFont" in fonts
    with pytest.raises(ArchiveError, match="tesseract-ocr-xqz"):
        convert_archive([archive], out, format="pdf", ocr="xqz", client=client, progress=False)
    with pytest.raises(ArchiveError, match="PDF/A-3b"):
        convert_archive([archive], out, format="pdf", embed_sources=True, pdfa="2b",
                        client=client, progress=False)


def flip_a_byte_keeping_size_and_time(path: Path) -> None:
    status = path.stat()
    data = bytearray(path.read_bytes())
    data[-1] ^= 0x01
    path.write_bytes(bytes(data))
    os.utime(path, ns=(status.st_atime_ns, status.st_mtime_ns))


def other_bytes_of_the_same_size(path: Path) -> None:
    # What a killed run with other options leaves: another output under the same name.
    data = bytearray(path.read_bytes())
    data[len(data) // 2] ^= 0xFF
    path.write_bytes(bytes(data))


def digest(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


@pytest.mark.parametrize(
    "change",
    [
        pytest.param(lambda source, output: flip_a_byte_keeping_size_and_time(source),
                     id="source edited in place, size and time kept"),
        pytest.param(lambda source, output: os.utime(source, ns=(0, 10**18)),
                     id="source touched"),
        pytest.param(lambda source, output: other_bytes_of_the_same_size(output),
                     id="output rewritten, size kept"),
    ],
)
def test_a_rerun_converts_again_what_changed(client, tmp_path, change):
    (tmp_path / "in").mkdir()
    for name in ("a", "b"):
        (tmp_path / "in" / f"{name}.qrb").write_bytes(qrb.encode(read_page("tasn1-01")))
    out = tmp_path / "out"
    convert_archive([tmp_path / "in"], out, format="pbm", client=client, progress=False)
    first = {r["output"]: r for r in manifest(out)}
    assert first["a.pbm"]["source_sha256"] == digest(tmp_path / "in" / "a.qrb")
    assert first["a.pbm"]["sha256"] == digest(out / "a.pbm")

    change(tmp_path / "in" / "a.qrb", out / "a.pbm")
    again = convert_archive([tmp_path / "in"], out, format="pbm", client=client, progress=False)
    assert (again.skipped, len(again.records)) == (1, 2)
    redone = next(r for r in manifest(out) if r["output"] == "a.pbm")
    assert redone["source_sha256"] == digest(tmp_path / "in" / "a.qrb")
    assert redone["source_mtime_ns"] == (tmp_path / "in" / "a.qrb").stat().st_mtime_ns
    assert redone["status"] != "done" or redone["sha256"] == digest(out / "a.pbm")
    assert next(r for r in manifest(out) if r["output"] == "b.pbm") == first["b.pbm"]


def test_started_lines_go_down_before_any_output(client, archive, tmp_path):
    out = tmp_path / "out"
    convert_archive([archive], out, client=client, progress=False)

    class Watching:
        """The client, reading the manifest as each task is handed to the cluster."""

        seen: list[dict[str, str]] = []

        def __getattr__(self, name):
            return getattr(client, name)

        def submit(self, *args, **kwargs):
            last = {}
            for line in (out / MANIFEST_NAME).read_text().splitlines():
                record = json.loads(line)
                last[record["source"]] = record["status"]
            self.seen.append(last)
            return client.submit(*args, **kwargs)

    # With other options every file is converted again; when the first task goes out no
    # source's last line is the "done" of the earlier run any longer.
    convert_archive([archive], out, coded_order=True, client=Watching(), progress=False)
    first = Watching.seen[0]
    assert {status for status in first.values() if status != "not-qrb"} == {"started"}
    assert {r["status"] for r in manifest(out)} == {"done", "damaged", "not-qrb"}


def test_names_that_are_not_utf8(client, tmp_path):
    folder = os.fsencode(tmp_path / "in")
    os.mkdir(folder)
    os.mkdir(folder + b"/d\xe9p\xf4t")
    name = folder + b"/d\xe9p\xf4t/caf\xe9.qrb"
    with open(name, "wb") as file:
        file.write(qrb.encode(read_page("tasn1-01")))
    out = tmp_path / "out"
    summary = convert_archive([tmp_path / "in"], out, client=client, progress=False)
    [record] = summary.records
    assert record.status == "done" and record.source == os.fsdecode(b"d\xe9p\xf4t/caf\xe9.qrb")
    assert os.path.exists(os.fsencode(out) + b"/d\xe9p\xf4t/caf\xe9.png")
    assert manifest(out)[0]["output"] == os.fsdecode(b"d\xe9p\xf4t/caf\xe9.png")
    done = run_command(str(tmp_path / "in"), "--out", str(out),
                       "--scheduler", client.scheduler.address)
    assert done.returncode == 0 and "1 files: 0 converted, 1 already done" in done.stdout


def test_a_second_run_into_a_held_folder_is_refused(client, archive, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    # Held as another run holds it: the kernel's lock on the job's lock file.
    with open(out / LOCK_NAME, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        lock.write(f"{os.getpid()}\n")
        lock.flush()
        in_use = rf"in use by another run \(process {os.getpid()}\)"
        with pytest.raises(qrb.archive.ArchiveError, match=in_use):
            convert_archive([archive], out, client=client, progress=False)
        refused = run_command(str(archive), "--out", str(out))
        assert refused.returncode == 2 and re.search(in_use, refused.stderr)
        assert not (out / MANIFEST_NAME).exists()
    # Released on leaving: the next run goes.
    assert convert_archive([archive], out, client=client, progress=False).converted == 3


# Ways a local cluster fails to start: each worker process kills itself as it starts (a
# Dask preload named by the environment), or the cluster's start waits for ever on a thread
# of its own, which the interpreter's exit would wait for too.
_DYING_WORKER = "import os, signal\nos.kill(os.getpid(), signal.SIGKILL)\n"
_ENDLESS_START = """import runpy, sys, threading
import distributed
from distributed.utils import offload

async def endless_start(cluster):
    await offload(threading.Event().wait)

distributed.LocalCluster._start = endless_start
sys.argv[0] = "qrb.archive"
runpy.run_module("qrb.archive", run_name="__main__")
"""


@pytest.mark.parametrize("failure", ["workers die", "start never ends"])
def test_a_cluster_that_does_not_start_ends_the_run_in_one_line(failure, tmp_path):
    (tmp_path / "die_at_start.py").write_text(_DYING_WORKER)
    (tmp_path / "endless_start.py").write_text(_ENDLESS_START)
    environment = dict(os.environ,
                       PYTHONPATH=f"{tmp_path}{os.pathsep}{os.environ.get('PYTHONPATH', '')}")
    if failure == "workers die":
        environment["DASK_DISTRIBUTED__WORKER__PRELOAD"] = '["die_at_start"]'
        command = [sys.executable, "-m", "qrb.archive"]
    else:
        command = [sys.executable, str(tmp_path / "endless_start.py")]
    page = tmp_path / "page.qrb"
    page.write_bytes(qrb.encode(read_page("tasn1-01")))
    done = subprocess.run(
        [*command, str(page), "--out", str(tmp_path / "out"), "--workers", "2",
         "--startup-timeout", "2"],
        capture_output=True, text=True, timeout=120, env=environment,
    )
    assert done.returncode == 2
    # One line, without Dask's own log (its INFO lines included) or a traceback.
    assert done.stderr.strip().splitlines() == [
        "qrb.archive: the local cluster did not start within 2 s: its worker processes died"
        " or hung while starting (--verbose shows Dask's log)"
    ]


def test_a_manifest_that_cannot_be_written_stops_the_run_with_its_summary(
    client, archive, tmp_path
):
    # No file of the run's process may grow past one byte (the kernel's file size limit),
    # as on a full disk; the outputs are written by the test's own workers.
    def no_room() -> None:
        resource.setrlimit(resource.RLIMIT_FSIZE, (1, resource.RLIM_INFINITY))

    out = tmp_path / "out"
    done = subprocess.run(
        [sys.executable, "-m", "qrb.archive", str(archive), "--out", str(out),
         "--scheduler", client.scheduler.address],
        capture_output=True, text=True, timeout=120, preexec_fn=no_room,
    )
    assert done.returncode == 1, done.stderr
    assert "Traceback" not in done.stderr
    assert re.search(r"^qrb.archive: .*manifest.jsonl: cannot write: .*; the run stopped$",
                     done.stderr, re.M), done.stderr
    assert "5 files: 0 converted, 0 already done, 0 failed, 5 not converted" in done.stdout


def test_ctrl_c_prints_one_line(tmp_path):
    # Ctrl-C reaches the whole process group, the local cluster's workers included; it is
    # sent once a worker has opened a FIFO that holds its task back.
    source = tmp_path / "in"
    source.mkdir()
    data = qrb.encode(read_page("tasn1-01"))
    for i in range(20):
        (source / f"p{i:02}.qrb").write_bytes(data)
    held = tmp_path / "held.qrb"
    os.mkfifo(held)
    out = tmp_path / "out"
    run = subprocess.Popen(
        [sys.executable, "-m", "qrb.archive", str(source), str(held), "--out", str(out),
         "--workers", "2"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
    )
    writer = None
    try:
        writer = _open_for_writing(held)
        os.killpg(run.pid, signal.SIGINT)
        stdout, stderr = run.communicate(timeout=120)
    finally:
        if writer is not None:  # the worker reading the FIFO lets go
            os.close(writer)
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
    assert run.returncode == 130, stderr
    assert re.fullmatch(r"qrb.archive: interrupted: \d+ of 21 files converted; run the same "
                        r"command again to resume\n", stderr)


def test_nothing_is_written_through_a_link_in_out(client, archive, tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    kept = outside / "v.txt"
    kept.write_text("KEEP\n")
    out = tmp_path / "out"
    (out / "2024" / "jan").mkdir(parents=True)
    (out / "2024" / "jan" / "letter.png").symlink_to(kept)  # an output's name
    (out / "2025").symlink_to(outside, target_is_directory=True)  # a folder on the way
    summary = convert_archive([archive], out, client=client, progress=False)
    assert kept.read_text() == "KEEP\n" and os.listdir(outside) == ["v.txt"]
    by_output = {r.output: r for r in summary.records}
    assert by_output["2024/rose.png"].status == "done"
    for output, link in (("2024/jan/letter.png", "letter.png"), ("2025/top.png", "2025")):
        assert by_output[output].status == "cannot-write"
        assert link in by_output[output].message and "link" in by_output[output].message

    # The manifest itself is not written through a link either.
    other = tmp_path / "other"
    other.mkdir()
    (other / MANIFEST_NAME).symlink_to(kept)
    stopped = convert_archive([archive], other, client=client, progress=False)
    assert stopped.write_error and stopped.converted == 0
    assert kept.read_text() == "KEEP\n"


def test_a_suspect_page_is_done_and_flagged(client, tmp_path):
    (tmp_path / "in").mkdir()
    shutil.copy(CONFORMANCE / "flip-syn-diag-w33-h7-mw0-base-192.qrb", tmp_path / "in" / "s.qrb")
    (tmp_path / "in" / "good.qrb").write_bytes(qrb.encode(read_page("tasn1-01")))
    out = tmp_path / "out"
    done = run_command(str(tmp_path / "in"), "--out", str(out),
                       "--scheduler", client.scheduler.address)
    assert done.returncode == 0, done.stderr
    assert "2 files: 2 converted, 1 suspect, 0 already done" in done.stdout
    assert re.search(r"s\.qrb: suspect: decoded whole, but 29 bytes of coded data were left "
                     r"unread", done.stderr)
    records = {r["output"]: r for r in manifest(out)}
    assert (records["s.png"]["status"], records["s.png"]["suspect"], records["s.png"]["unread"]) \
        == ("done", True, 29)
    assert (records["good.png"]["suspect"], records["good.png"]["unread"]) == (False, 0)


def check_bag(bag: Path) -> None:
    for listing in ("manifest-sha256.txt", "tagmanifest-sha256.txt"):
        subprocess.run(["sha256sum", "--check", "--strict", "--quiet", listing], cwd=bag,
                       check=True)


def test_bag(client, archive, tmp_path):
    archive = Path(shutil.copytree(archive, tmp_path / "archive"))  # one source is touched
    bag = tmp_path / "bag"
    summary = convert_archive([archive], bag, bag=True, client=client, progress=False)
    assert summary.converted == 3
    payload = {p.relative_to(bag / "data").as_posix() for p in (bag / "data").rglob("*.png")}
    assert payload == {name + ".png" for name in GOOD}
    check_bag(bag)
    listed = (bag / "manifest-sha256.txt").read_text().splitlines()
    assert sorted(line.split("  ", 1)[1] for line in listed) == sorted(
        "data/" + name + ".png" for name in GOOD)
    sources = (bag / "qrb-sources.txt").read_text()
    assert f"\n2024/rose.QRB\t{digest(archive / '2024' / 'rose.QRB')}\t" in sources
    assert "Payload-Oxum:" in (bag / "bag-info.txt").read_text()

    # Resumed: nothing done twice, and the bag still whole; a source changed is redone.
    again = convert_archive([archive], bag, bag=True, client=client, progress=False)
    assert (again.converted, again.skipped) == (0, 3)
    check_bag(bag)
    os.utime(archive / "2025" / "top.scan", ns=(0, 10**18))
    redone = convert_archive([archive], bag, bag=True, client=client, progress=False)
    assert (redone.converted, redone.skipped) == (1, 2)
    check_bag(bag)


def test_pages_that_cannot_be_read_whole_are_damaged_and_others_named(client, tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    whole = qrb.encode(read_page("tasn1-01"))
    (folder / "good.qrb").write_bytes(whole)
    (folder / "empty.qrb").write_bytes(b"")
    (folder / "short.QRB").write_bytes(whole[:20])
    (folder / "scan.bin").write_bytes(whole[:12])  # a QRB header cut short, named otherwise
    (folder / "photo.jpg").write_bytes(b"\xff\xd8\xff\xe0 not QRB at all")
    out = tmp_path / "out"
    done = run_command(str(folder), "--out", str(out), "--scheduler", client.scheduler.address,
                       "--verbose")
    assert done.returncode == 1
    assert "4 files: 1 converted, 0 already done, 3 failed, 1 skipped as not QRB" in done.stdout
    assert f"skipped as not QRB:\n  {folder / 'photo.jpg'}\n" in done.stderr
    statuses = {Path(r["source"]).name: r["status"] for r in manifest(out)}
    assert statuses == {"good.qrb": "done", "empty.qrb": "damaged", "short.QRB": "damaged",
                        "scan.bin": "damaged", "photo.jpg": "not-qrb"}


def test_the_librarys_errors_name_their_file_apart_from_the_reason(tmp_path):
    from qrb import _qrb

    missing = tmp_path / "missing.qrb"
    nowhere = tmp_path / "no-folder" / "page.png"
    cases = [
        (lambda: _qrb.sha256_file(os.fsencode(missing)), str(missing)),
        (lambda: _qrb.write_file(os.fsencode(nowhere), b"x"), str(nowhere)),
    ]
    for call, subject in cases:
        with pytest.raises(ValueError) as raised:
            call()
        assert raised.value.subject == subject
        assert raised.value.reason
        assert str(raised.value) == f"{subject}: {raised.value.reason}"
