"""Converting archives of QRB files on a Dask cluster.

    python3 -m qrb.archive SRC... --out DIR [--format png|tiff|pbm|pdf]
                           [--scheduler ADDRESS] [--workers N] [--keep-partial]
                           [--dpi N] [--coded-order] [--max-pixels N] [--bag]
                           [--pdfa 2b|3b|1b|none] [--embed-sources] [--ocr LANG]
                           [--startup-timeout SECONDS] [--verbose]

Every QRB file under the source folders (walked recursively and told by content, as
``qrbtool convert`` finds them; other files are skipped and counted; a file named on the
command line is always taken) is converted by the conversion library under qrbtool (qrbconv), as
tasks of a few files each on a Dask distributed cluster: the one at ``--scheduler``, or a
local cluster of ``--workers`` processes (default: one per core). The source tree is
mirrored under ``--out`` (under ``DIR/data/`` with ``--bag``, which makes DIR a BagIt bag);
with ``--scheduler`` the workers must see the same paths. ``--keep-partial``, ``--dpi``,
``--coded-order``, ``--max-pixels``, ``--pdfa``, ``--embed-sources`` and ``--ocr`` mean what
they mean to ``qrbtool convert``.

Each output is written whole or not at all, and nothing through a link below DIR.
``DIR/manifest.jsonl`` gets one JSON line per file (source, output, status,
rows_recovered, rows, bytes, seconds, the options that shape the output, the source's
size, modification time and SHA-256, the output's SHA-256, the coded bytes left unread,
whether the page is suspect, and a message when it failed) as results arrive; a later run
keeps only the files whose source and output are still those recorded with the same
options, so an interrupted run resumes. A worker that dies mid-run loses nothing: the
cluster runs its tasks again elsewhere. One run at a time holds DIR. The exit status is 0
when every file was converted, 1 when any failed (they are listed) or the manifest could
not be written, 2 when the run cannot start, 130 when interrupted.

From Python:

>>> from qrb.archive import convert_archive
>>> summary = convert_archive(["scans"], "pngs", workers=4)
>>> summary.converted, summary.skipped, len(summary.failed)
"""

from __future__ import annotations

import argparse
import contextlib
import errno
import fcntl
import functools
import hashlib
import json
import logging
import math
import multiprocessing
import os
import signal
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from dataclasses import asdict, dataclass, field
from typing import IO, Any, Callable, Iterator, Sequence

from . import _qrb
from ._numbers import whole_number

__all__ = [
    "Record",
    "Summary",
    "ArchiveError",
    "ClusterStartError",
    "Interrupted",
    "convert_archive",
    "cluster_client",
    "main",
    "MANIFEST_NAME",
]

MANIFEST_NAME = "manifest.jsonl"
LOCK_NAME = ".qrb-archive.lock"
DEFAULT_STARTUP_TIMEOUT = 60.0
# How long closing a local cluster may take before its processes are killed.
_STOP_SECONDS = 10.0
_MAX_BATCH = 16
# The formats, the pixel limit and the resolutions are the conversion library's.
_FORMATS: tuple[str, ...] = _qrb.FORMATS
DEFAULT_MAX_PIXELS: int = _qrb.DEFAULT_MAX_PIXELS


class ArchiveError(ValueError):
    """The conversion cannot start: a missing source, an unknown format, clashing outputs,
    an output folder another run holds, a local cluster that does not start."""


class ClusterStartError(ArchiveError):
    """The local cluster did not start. Threads of its start may still be running inside
    Dask, and an interpreter's exit handlers would wait for them."""


class Interrupted(KeyboardInterrupt):
    """The run was interrupted (Ctrl-C); ``summary`` holds what was done before. The
    manifest has every file finished, so the same call again resumes."""

    def __init__(self, summary: Summary, total: int) -> None:
        super().__init__(f"interrupted: {summary.converted} of {total} files converted")
        self.summary, self.total = summary, total


@dataclass(frozen=True)
class Record:
    """One file's line of the manifest."""

    source: str
    """The input's absolute path."""
    output: str
    """The output's path under the output folder."""
    status: str
    """"done", or what went wrong: "damaged", "not-qrb", "cannot-read", "cannot-write",
    "refused", "failed"; "started" while a run converts it (a line a later line of the same
    source replaces, so that no earlier "done" vouches for an output being rewritten)."""
    rows_recovered: int | None = None
    rows: int | None = None
    bytes: int = 0
    """Bytes written to the output; 0 when nothing was written."""
    seconds: float = 0.0
    message: str = ""
    options: dict[str, Any] = field(default_factory=dict)
    """The options that shape the output besides its format: dpi, coded_order."""
    source_size: int | None = None
    source_mtime_ns: int | None = None
    source_sha256: str = ""
    """The source's identity when it was converted: size, modification time, SHA-256."""
    sha256: str = ""
    """The SHA-256 of the output written; empty when nothing was written."""
    unread: int | None = None
    """Coded bytes the decoder left unread after the last row; None when not decoded."""
    suspect: bool = False
    """A page converted whole that left more coded data unread than an undamaged file
    does: likely damaged although it decoded (still "done")."""

    def to_json(self) -> str:
        fields = asdict(self)
        if not fields["message"]:
            del fields["message"]
        return json.dumps(fields)

    @classmethod
    def from_json(cls, line: str) -> Record:
        return cls(**json.loads(line))


@dataclass
class Summary:
    """What a run did; ``records`` has every file of the sources, sorted by source."""

    records: list[Record] = field(default_factory=list)
    converted: int = 0
    skipped: int = 0
    """Files done by an earlier run, left alone."""
    failed: list[Record] = field(default_factory=list)
    not_qrb: int = 0
    """Files in the source folders skipped because they are not QRB (each has a "not-qrb"
    line in the manifest)."""
    not_qrb_files: list[str] = field(default_factory=list)
    unreadable_folders: list[str] = field(default_factory=list)
    """The messages of the folders below the sources that could not be listed; the rest
    was converted, and the run failed."""
    suspect: list[Record] = field(default_factory=list)
    """Pages done that are suspect: they left coded data unread."""
    unfinished: int = 0
    """Files not converted because the run stopped: the manifest could not be written."""
    write_error: str = ""
    """Why the manifest (or a bag's tag files) could not be written, when they could not."""


@dataclass(frozen=True)
class _Job:
    source: str
    output: str  # relative to the output folder


@dataclass(frozen=True)
class _Found:
    jobs: list[_Job]
    not_qrb: list[str]  # the files of the source folders skipped as not QRB
    unreadable: list[str]  # the messages of the folders that could not be listed


def _find_jobs(
    sources: Sequence[str | os.PathLike[str]], format: str, into: str, out: str
) -> _Found:
    """The files to convert and their outputs (relative to `out`), planned as qrbtool plans
    ``--outdir into``, the files skipped as not QRB and the folders that cannot be read."""
    operands = [os.path.abspath(source) for source in sources]
    for source, operand in zip(sources, operands):
        if not os.path.exists(operand):
            raise ArchiveError(f"{source}: no such file or folder")
    try:
        # As bytes, so that names that are not UTF-8 reach the file system as they are.
        planned, not_qrb, unreadable = _qrb.plan_archive(
            [os.fsencode(operand) for operand in operands], os.fsencode(into), format,
            name_skipped=True,
        )
    except ValueError as error:
        raise ArchiveError(str(error)) from None
    jobs = [_Job(source, os.path.relpath(output, out)) for source, output in planned]
    return _Found(jobs, not_qrb, unreadable)


def _read_manifest(path: str) -> dict[str, Record]:
    """The last record of each source; lines a killed run left unfinished are ignored."""
    records: dict[str, Record] = {}
    with contextlib.suppress(FileNotFoundError), open(path, encoding="utf-8") as manifest:
        for line in manifest:
            with contextlib.suppress(ValueError, TypeError):
                record = Record.from_json(line)
                records[record.source] = record
    return records


def _sha256(path: str) -> str:
    with open(path, "rb") as file:
        return hashlib.file_digest(file, "sha256").hexdigest()


def _source_stat(source: str) -> dict[str, Any]:
    try:
        status = os.stat(source)
    except OSError:
        return {}
    return {"source_size": status.st_size, "source_mtime_ns": status.st_mtime_ns}


def _source_identity(source: str) -> dict[str, Any]:
    """The source's size, modification time and SHA-256, as a record holds them; nothing
    when it cannot be read (the conversion then says why)."""
    identity = _source_stat(source)
    try:
        return identity and {**identity, "source_sha256": _sha256(source)}
    except OSError:
        return {}


def _still_done(job: _Job, record: Record | None, out: str, options: dict[str, Any]) -> bool:
    """Whether `record` vouches for the output as it stands: done with these options, from
    a source of the same identity, into an output of the bytes it recorded."""
    if record is None or record.status != "done" or not record.sha256:
        return False
    if record.output != job.output or record.options != options:
        return False
    identity = _source_identity(job.source)
    if any(identity.get(name) != getattr(record, name) for name in
           ("source_size", "source_mtime_ns", "source_sha256")):
        return False
    try:
        return _sha256(os.path.join(out, job.output)) == record.sha256
    except OSError:
        return False


@dataclass(frozen=True)
class _PageOptions:
    format: str
    keep_partial: bool
    coded_order: bool
    dpi: int
    max_pixels: int
    pdfa: str = "2b"
    embed_sources: bool = False
    ocr: str = ""

    def shaping(self) -> dict[str, Any]:
        """What the manifest records: a later run with other options converts again."""
        shaping: dict[str, Any] = {"dpi": self.dpi, "coded_order": self.coded_order}
        if self.format == "pdf":
            shaping.update(pdfa=self.pdfa, embed_sources=self.embed_sources, ocr=self.ocr)
        return shaping


def _convert_batch(
    jobs: list[tuple[str, str]], out: str, options: _PageOptions
) -> list[dict[str, Any]]:
    """The task: converts (source, output path) pairs on a worker, one record each."""
    results = []
    # The folders made and the part files a killed run left in them swept, on the worker
    # that writes there, as qrbtool does before its first output.
    unprepared = ""
    try:
        _qrb.prepare_folders(os.fsencode(out), [os.fsencode(output) for _, output in jobs])
    except ValueError as error:
        unprepared = str(error)
    for source, output in jobs:
        started = time.perf_counter()
        identity = _source_stat(source)
        if unprepared:
            outcome = {"status": "cannot-write", "message": unprepared}
        else:
            outcome = _qrb.convert_file(
                os.fsencode(source),
                os.fsencode(output),
                options.format,
                options.keep_partial,
                options.coded_order,
                options.dpi,
                options.max_pixels,
                pdfa=options.pdfa,
                embed_sources=options.embed_sources,
                ocr=options.ocr,
                within=os.fsencode(out),  # no link below the output folder followed
                hashes=True,  # of the bytes read and written, by the conversion itself
            )
            outcome["sha256"] = outcome.pop("output_sha256", "")
            if _source_stat(source) != identity:
                outcome["source_sha256"] = ""  # changed while read: a later run redoes it
        outcome.update(identity)
        outcome["seconds"] = round(time.perf_counter() - started, 6)
        results.append(outcome)
    return results


def _batches(jobs: list[_Job], size: int) -> Iterator[list[_Job]]:
    for start in range(0, len(jobs), size):
        yield jobs[start : start + size]


class _Progress:
    """A one-line bar on a terminal; nothing elsewhere."""

    def __init__(self, total: int, stream: IO[str], shown: bool) -> None:
        self.total, self.done, self.stream, self.shown = total, 0, stream, shown and total > 0

    def advance(self, count: int) -> None:
        self.done += count
        if self.shown:
            filled = self.done * 30 // self.total
            bar = "#" * filled + "." * (30 - filled)
            self.stream.write(f"\r[{bar}] {self.done}/{self.total} files")
            self.stream.flush()

    def close(self) -> None:
        if self.shown:
            self.stream.write("\n")
            self.stream.flush()


@contextlib.contextmanager
def cluster_client(
    scheduler: str | None = None,
    workers: int | None = None,
    startup_timeout: float = DEFAULT_STARTUP_TIMEOUT,
    log_level: int = logging.ERROR,
) -> Iterator[Any]:
    """A ``distributed.Client`` of the scheduler at `scheduler`, else of a local cluster of
    `workers` processes (default: one per core), one thread each, closed on leaving.

    Raises ``ArchiveError`` when a local worker has not started within `startup_timeout`
    seconds (its process died or hung while starting). The local cluster's processes log
    what Dask logs at `log_level` and above."""
    import dask.config
    from distributed import Client, LocalCluster

    if scheduler:
        try:
            connected = Client(scheduler, timeout=startup_timeout)
        except (OSError, TimeoutError) as error:
            raise ArchiveError(f"cannot reach the scheduler at {scheduler}: {error}") from None
        with connected as client:
            yield client
        return
    # Worker processes on this machine only, reachable from it alone; no dashboard. A
    # nanny whose worker does not come up gives up after the start-up timeout. Ctrl-C is
    # the client's alone: ignored by the workers, from their start on (SIG_IGN is inherited
    # by the processes started meanwhile) and, once set up, in those started later.
    ignoring = threading.current_thread() is threading.main_thread()
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN) if ignoring else None
    # The workers' own log from their start on: set in their environment before Dask is
    # imported in them, as their set-up logs at INFO before it takes `silence_logs`.
    logging_of_workers = {"distributed.nanny.pre-spawn-environ.DASK_LOGGING__DISTRIBUTED":
                          logging.getLevelName(log_level).lower()}
    earlier_children = set(multiprocessing.active_children())
    try:
        with dask.config.set(logging_of_workers):
            cluster = _within(startup_timeout, functools.partial(
                LocalCluster,
                n_workers=workers or os.cpu_count() or 1,
                threads_per_worker=1,
                processes=True,
                host="127.0.0.1",
                dashboard_address="127.0.0.1:0",
                scheduler_kwargs={"dashboard": False},
                silence_logs=log_level,
                death_timeout=startup_timeout,
                # Beside the preloads Dask's configuration names, which this would replace.
                preload=[*dask.config.get("distributed.worker.preload", []), "qrb._worker"],
            ))
    except Exception as error:  # Dask's clean-up after a failed start may raise others
        _kill(set(multiprocessing.active_children()) - earlier_children)
        raise ClusterStartError(_start_failure(error, startup_timeout)) from error
    finally:
        if ignoring:
            signal.signal(signal.SIGINT, previous)
    try:
        with Client(cluster) as client:
            yield client
    finally:
        with contextlib.suppress(Exception):  # a close that times out, or fails on the way
            cluster.close(timeout=_STOP_SECONDS)
        _kill(set(multiprocessing.active_children()) - earlier_children)


def _kill(processes: set[multiprocessing.process.BaseProcess]) -> None:
    """Ends the worker processes a local cluster left behind, and reaps them."""
    for process in processes:
        process.kill()
    for process in processes:
        process.join(_STOP_SECONDS)


def _within(timeout: float, start: Callable[[], Any]) -> Any:
    """What `start` returns, on a thread of its own given `timeout` seconds and a few more:
    the nannies give up on a worker after `timeout`, but a start that hangs elsewhere (seen
    on a loaded machine) is left behind, its worker processes being daemons that end with
    this process."""
    outcome: dict[str, Any] = {}

    def run() -> None:
        try:
            outcome["value"] = start()
        except BaseException as error:  # handed to the caller
            outcome["error"] = error

    thread = threading.Thread(target=run, name="qrb-cluster-start", daemon=True)
    thread.start()
    thread.join(timeout + 10)
    if thread.is_alive():
        raise TimeoutError(f"not started after {timeout + 10:g} s")
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]


def _start_failure(error: BaseException, startup_timeout: float) -> str:
    causes = []
    cause: BaseException | None = error
    while cause is not None and len(causes) < 20:
        causes.append(cause)
        cause = cause.__cause__ or cause.__context__
    if any(isinstance(cause, TimeoutError) for cause in causes):
        return (f"the local cluster did not start within {startup_timeout:g} s: its worker "
                "processes died or hung while starting (--verbose shows Dask's log)")
    return f"the local cluster did not start: {error!r} (--verbose shows Dask's log)"


class _Manifest:
    """The lines appended while a run goes on; after the first failure to write, nothing
    more is written and `error` says why."""

    def __init__(self, path: str) -> None:
        self.path, self.error, self._file = path, "", None

    def append(self, records: list[Record], durable: bool = False) -> bool:
        if self.error:
            return False
        try:
            if self._file is None:
                self._file = _open_in(self.path, os.O_WRONLY | os.O_APPEND | os.O_CREAT)
            self._file.write("".join(record.to_json() + "\n" for record in records))
            self._file.flush()
            if durable:
                os.fsync(self._file.fileno())
        except OSError as error:
            self.error = f"cannot write {self.path}: {error.strerror or error}"
            return False
        return True

    def close(self) -> None:
        if self._file is not None:
            with contextlib.suppress(OSError):
                self._file.close()
            self._file = None


def _open_in(path: str, flags: int) -> IO[str]:
    """A text file of the output folder, never through a link."""
    descriptor = os.open(path, flags | os.O_NOFOLLOW | os.O_CLOEXEC, 0o644)
    return os.fdopen(descriptor, "w", encoding="utf-8")


def _run(
    client: Any, pending: list[_Job], out: str, options: _PageOptions,
    batch_size: int | None, manifest: _Manifest, progress: _Progress, records: list[Record],
) -> None:
    """Converts the pending files, adding their records to `records` as they arrive."""
    from distributed import as_completed

    if batch_size is None:
        workers = max(1, len(client.scheduler_info().get("workers", {})))
        batch_size = max(1, min(_MAX_BATCH, math.ceil(len(pending) / (4 * workers))))
    # Each source's "started" line goes down before any of its outputs is rewritten, so
    # that its earlier "done" line never vouches for what a killed run left.
    started = [Record(source=job.source, output=job.output, status="started",
                      options=options.shaping()) for job in pending]
    if not manifest.append(started, durable=True):
        return
    batch_of = {}
    for batch in _batches(pending, batch_size):
        pairs = [(job.source, os.path.join(out, job.output)) for job in batch]
        future = client.submit(_convert_batch, pairs, out, options, pure=False)
        batch_of[future] = batch
    try:
        for future in as_completed(list(batch_of)):
            batch = batch_of[future]
            try:
                outcomes = future.result()
            except Exception as error:  # the task itself failed, such as a worker dying too often
                outcomes = [
                    {"status": "failed", "message": f"{job.source}: {error!r}"} for job in batch
                ]
            done = [
                Record(source=job.source, output=job.output, options=options.shaping(), **outcome)
                for job, outcome in zip(batch, outcomes)
            ]
            records += done
            progress.advance(len(batch))
            if not manifest.append(done):
                break  # the run stops: what it did could not be recorded
    finally:
        client.cancel(list(batch_of))


@contextlib.contextmanager
def _holding(out: str) -> Iterator[None]:
    """The output folder held for this run: a second run into it is refused while this one
    lasts. The lock is the kernel's, released when the process ends, however it ends."""
    lock = os.path.join(out, LOCK_NAME)
    try:
        descriptor = os.open(lock, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o644)
    except OSError as error:
        raise ArchiveError(f"cannot hold {out}: {lock}: {error.strerror}") from None
    try:
        try:
            fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            if error.errno not in (errno.EWOULDBLOCK, errno.EACCES):
                raise ArchiveError(f"cannot hold {out}: {lock}: {error.strerror}") from None
            holder = os.pread(descriptor, 32, 0).decode("ascii", "replace").strip()
            raise ArchiveError(
                f"{out} is in use by another run (process {holder or 'unknown'}); "
                "wait for it to end or choose another --out"
            ) from None
        with contextlib.suppress(OSError):
            os.ftruncate(descriptor, 0)
            os.pwrite(descriptor, f"{os.getpid()}\n".encode(), 0)
        yield
    finally:
        os.close(descriptor)


def convert_archive(
    sources: Sequence[str | os.PathLike[str]],
    out: str | os.PathLike[str],
    *,
    format: str = "png",
    keep_partial: bool = False,
    coded_order: bool = False,
    dpi: int | None = None,
    max_pixels: int | None = DEFAULT_MAX_PIXELS,
    pdfa: str | None = None,
    embed_sources: bool = False,
    ocr: str | None = None,
    bag: bool = False,
    client: Any = None,
    scheduler: str | None = None,
    workers: int | None = None,
    batch_size: int | None = None,
    progress: bool | None = None,
    startup_timeout: float = DEFAULT_STARTUP_TIMEOUT,
    log_level: int = logging.ERROR,
) -> Summary:
    """Convert every QRB file under `sources` into `out`, as tasks on a Dask cluster.

    The cluster is `client` (a ``distributed.Client``), else the scheduler at `scheduler`,
    else a local cluster of `workers` processes made for the run, which must start within
    `startup_timeout` seconds and logs at `log_level`. `keep_partial`, `coded_order`, `dpi`,
    `max_pixels` (None or 0: no limit), `pdfa` ("2b", "3b", "1b" or "none"; None: 3b with
    `embed_sources`, else 2b), `embed_sources` and `ocr` (Tesseract's language names, "eng")
    are qrbtool convert's options. With `bag`, `out` is a BagIt bag: the outputs under
    ``out/data/`` and, once the run is over, the bag's tag files over them. `progress`: a bar
    on standard error (default: when it is a terminal).

    >>> convert_archive(["scans/2024"], "out", format="tiff", workers=2).failed
    []

    Raises ``ArchiveError`` when the run cannot start (also when another run holds `out`)
    and ``Interrupted`` (a ``KeyboardInterrupt``) when it is interrupted.
    """
    if format not in _FORMATS:
        raise ArchiveError(f"cannot write {format!r} (qrbtool writes {', '.join(_FORMATS)})")
    dpi = None if dpi is None else whole_number(dpi, "dpi")
    if dpi is not None and not 1 <= dpi <= _qrb.MAX_DPI:
        raise ArchiveError(f"dpi must be 1 to {_qrb.MAX_DPI}, not {dpi}")
    if pdfa is None:
        pdfa = "3b" if embed_sources else "2b"
    if pdfa not in ("2b", "3b", "1b", "none"):
        raise ArchiveError(f"pdfa must be 2b, 3b, 1b or none, not {pdfa!r}")
    if embed_sources and pdfa not in ("3b", "none"):
        raise ArchiveError("embed_sources needs PDF/A-3b; leave pdfa out or give 3b")
    if ocr:
        try:
            _qrb.check_ocr_languages(ocr)
        except ValueError as error:
            raise ArchiveError(str(error)) from None
    max_pixels = None if max_pixels is None else whole_number(max_pixels, "max_pixels")
    workers = None if workers is None else whole_number(workers, "workers")
    batch_size = None if batch_size is None else whole_number(batch_size, "batch_size")
    options = _PageOptions(format, bool(keep_partial), bool(coded_order), dpi or 0,
                           max_pixels or 0, pdfa, bool(embed_sources), ocr or "")
    out = os.path.abspath(out)
    into = os.path.join(out, _qrb.BAG_PAYLOAD) if bag else out
    found = _find_jobs(sources, format, into, out)
    os.makedirs(out, exist_ok=True)
    with _holding(out):
        cluster = functools.partial(cluster_client, scheduler, workers, startup_timeout,
                                    log_level)
        summary = _convert_held(found, out, options, client, cluster, batch_size, progress)
        if bag and not summary.write_error:
            summary.write_error = _write_bag(out, summary)
    return summary


def _write_bag(out: str, summary: Summary) -> str:
    """The bag's tag files over its payload as the run leaves it; why not, when they cannot
    be written."""
    from . import __version__

    done = [record for record in summary.records if record.status == "done"]
    try:
        _qrb.write_bag_tags(
            os.fsencode(out),
            [(os.fsencode(r.source), r.source_sha256, os.fsencode(r.output)) for r in done],
            software=f"qrb.archive {__version__}",
            converted=len(done),
            failed=len(summary.failed),
        )
    except ValueError as error:
        return str(error)
    return ""


def _convert_held(
    found: _Found, out: str, options: _PageOptions, client: Any,
    cluster: Callable[[], contextlib.AbstractContextManager[Any]], batch_size: int | None,
    progress: bool | None,
) -> Summary:
    manifest_path = os.path.join(out, MANIFEST_NAME)
    earlier = _read_manifest(manifest_path)
    shaping = options.shaping()
    jobs = found.jobs
    # Named in the manifest, never converted: the library tells them by their first bytes.
    not_qrb = [Record(source=path, output="", status="not-qrb",
                      message=f"{path}: skipped: not a QRB file") for path in found.not_qrb]
    # Checking an earlier output reads it and its source whole: on threads, as hashing
    # releases the GIL.
    with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        still = list(pool.map(
            lambda job: _still_done(job, earlier.get(job.source), out, shaping), jobs
        ))
    kept = [earlier[job.source] for job, done in zip(jobs, still) if done]
    pending = [job for job, done in zip(jobs, still) if not done]

    shown = sys.stderr.isatty() if progress is None else progress
    bar = _Progress(len(pending), sys.stderr, shown)
    manifest = _Manifest(manifest_path)
    new: list[Record] = []

    def summary() -> Summary:
        records = sorted(kept + new, key=lambda record: record.source)
        return Summary(
            records=records,
            converted=sum(record.status == "done" for record in new),
            skipped=len(kept),
            failed=[record for record in records if record.status != "done"],
            suspect=[record for record in records if record.status == "done" and record.suspect],
            not_qrb=len(found.not_qrb),
            not_qrb_files=found.not_qrb,
            unreadable_folders=found.unreadable,
            unfinished=len(pending) - len(new),
            write_error=manifest.error,
        )

    try:
        if pending:
            with contextlib.ExitStack() as stack:
                if client is None:
                    client = stack.enter_context(cluster())
                manifest.append(not_qrb)
                _run(client, pending, out, options, batch_size, manifest, bar, new)
    except KeyboardInterrupt:
        bar.close()
        manifest.close()
        raise Interrupted(summary(), len(jobs)) from None
    bar.close()
    manifest.close()
    if not manifest.error:
        try:
            _write_manifest(manifest_path, out,
                            sorted(kept + new + not_qrb, key=lambda r: r.source))
        except OSError as error:
            manifest.error = str(error)
    return summary()


def _write_manifest(path: str, out: str, records: list[Record]) -> None:
    """The manifest of the whole run, sorted by source, in place of the lines appended:
    written whole or not at all, through no link, as the outputs are."""
    text = "".join(record.to_json() + "\n" for record in records)
    try:
        _qrb.write_file(os.fsencode(path), text.encode("utf-8"), within=os.fsencode(out))
    except ValueError as error:
        raise OSError(str(error)) from None


def _arguments() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m qrb.archive",
        description="Convert every QRB file under the sources on a Dask cluster, "
        "mirroring the tree under --out, with a manifest that lets a later run resume.",
    )
    parser.add_argument(
        "sources", nargs="+", metavar="SRC",
        help="QRB files and folders (walked for the files that are QRB, by content)"
    )
    parser.add_argument("--out", required=True, metavar="DIR", help="the output folder")
    parser.add_argument(
        "--format", default="png", choices=_FORMATS, help="output format (default: png)"
    )
    parser.add_argument(
        "--scheduler", metavar="ADDRESS", help="a running Dask scheduler, e.g. tcp://host:8786"
    )
    parser.add_argument("--workers", type=int, metavar="N",
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--keep-partial", action="store_true",
                        help="write the recovered rows of damaged files (still failures)")
    parser.add_argument("--dpi", type=int, metavar="N",
                        help="resolution: a PDF page's size, recorded in PNG and TIFF")
    parser.add_argument("--coded-order", action="store_true",
                        help="rows in the order the file codes them, not upright")
    parser.add_argument("--max-pixels", type=int, default=DEFAULT_MAX_PIXELS, metavar="N",
                        help="refuse pages claiming more pixels, before decoding "
                        f"(default {DEFAULT_MAX_PIXELS}; 0: no limit)")
    parser.add_argument("--pdfa", choices=("2b", "3b", "1b", "none"),
                        help="a PDF's PDF/A level (default 2b; 3b with --embed-sources)")
    parser.add_argument("--embed-sources", action="store_true",
                        help="each PDF carries its QRB file inside (PDF/A-3b)")
    parser.add_argument("--ocr", metavar="LANG",
                        help="an invisible text layer recognised by Tesseract in LANG (eng, deu+eng)")
    parser.add_argument("--bag", action="store_true",
                        help="make --out a BagIt bag: the outputs under DIR/data/, checksums "
                        "and the sources beside them")
    parser.add_argument("--startup-timeout", type=float, default=DEFAULT_STARTUP_TIMEOUT,
                        metavar="SECONDS", help="give up when the cluster has not started by "
                        f"then (default {DEFAULT_STARTUP_TIMEOUT:g})")
    parser.add_argument("--verbose", action="store_true",
                        help="name the files skipped as not QRB, and show Dask's log, its INFO "
                        "lines included")
    return parser


def _quiet_dask(verbose: bool) -> int:
    """Dask logs at INFO: only its critical lines are shown unless asked for, as the run
    reports what went wrong itself. The level, for the local cluster's processes."""
    level = logging.INFO if verbose else logging.CRITICAL
    if not verbose:
        # Nor the count of semaphores that multiprocessing's tracker, a process of its own
        # that takes its warning filters from the environment, finds left by workers that
        # died while starting.
        quiet = "ignore::UserWarning:multiprocessing.resource_tracker"
        os.environ["PYTHONWARNINGS"] = ",".join(
            filter(None, [os.environ.get("PYTHONWARNINGS", ""), quiet])
        )
    for name in ("distributed", "asyncio"):
        logging.getLogger(name).setLevel(level)
    return level


def _say(text: str, stream: IO[str]) -> None:
    """A line naming paths that may not be UTF-8: their bytes shown as escapes."""
    encoding = getattr(stream, "encoding", None) or "utf-8"
    print(text.encode(encoding, "backslashreplace").decode(encoding), file=stream)


def main(argv: Sequence[str] | None = None) -> int:
    """The command line; returns the exit status."""
    arguments = _arguments().parse_args(argv)
    if arguments.workers is not None and arguments.workers < 1:
        print("qrb.archive: --workers must be at least 1", file=sys.stderr)
        return 2
    log_level = _quiet_dask(arguments.verbose)
    try:
        summary = convert_archive(
            arguments.sources,
            arguments.out,
            format=arguments.format,
            keep_partial=arguments.keep_partial,
            coded_order=arguments.coded_order,
            dpi=arguments.dpi,
            max_pixels=arguments.max_pixels,
            pdfa=arguments.pdfa,
            embed_sources=arguments.embed_sources,
            ocr=arguments.ocr,
            bag=arguments.bag,
            scheduler=arguments.scheduler,
            workers=arguments.workers,
            startup_timeout=arguments.startup_timeout,
            log_level=log_level,
        )
    except ArchiveError as error:
        _say(f"qrb.archive: {error}", sys.stderr)
        return 2
    except KeyboardInterrupt as stopped:
        done = stopped.summary.converted if isinstance(stopped, Interrupted) else 0
        total = stopped.total if isinstance(stopped, Interrupted) else "the"
        print(f"qrb.archive: interrupted: {done} of {total} files converted; run the same "
              "command again to resume", file=sys.stderr)
        return 130
    for record in summary.failed:
        message = record.message or f"{record.source}: {record.status}"
        _say(f"qrb.archive: {message}", sys.stderr)
    for message in summary.unreadable_folders:
        _say(f"qrb.archive: {message}", sys.stderr)
    if arguments.verbose:
        for path in summary.not_qrb_files:
            _say(f"qrb.archive: {path}: skipped: not a QRB file", sys.stderr)
    for record in summary.suspect:
        _say(f"qrb.archive: {record.source}: suspect: {record.unread} coded bytes left unread "
             "after the last row", sys.stderr)
    if summary.write_error:
        stopped = "; the run stopped" if summary.unfinished else ""
        _say(f"qrb.archive: {summary.write_error}{stopped}", sys.stderr)
    total = len(summary.records) + summary.unfinished
    unfinished = f", {summary.unfinished} not converted" if summary.unfinished else ""
    suspect = f", {len(summary.suspect)} suspect" if summary.suspect else ""
    _say(
        f"{total} files: {summary.converted} converted{suspect}, {summary.skipped} already done, "
        f"{len(summary.failed)} failed{unfinished}, {summary.not_qrb} skipped as not QRB; "
        f"manifest {os.path.join(arguments.out, MANIFEST_NAME)}",
        sys.stdout,
    )
    return 1 if summary.failed or summary.unreadable_folders or summary.write_error else 0


if __name__ == "__main__":
    # Run as the module qrb.archive, not __main__, so that the workers find the task by name.
    from qrb.archive import main as _main

    status = _main()
    # The run is over: its cluster closed, or its processes killed when it did not start.
    # The interpreter's exit handlers would wait for the threads of a start that never
    # ended, so the process ends here.
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(status)
