"""Converting archives of QRB files on a Dask cluster.

    python3 -m qrb.archive SRC... --out DIR [--format png|tiff|pbm|pdf]
                           [--scheduler ADDRESS] [--workers N] [--keep-partial]
                           [--dpi N] [--coded-order] [--max-pixels N] [--per-folder]
                           [--bag] [--remove-strays]
                           [--pdfa 2b|3b|1b|none] [--embed-sources] [--ocr LANG] [--text DIR]
                           [--alto DIR] [--hocr DIR]
                           [--startup-timeout SECONDS] [--verbose]

The conversion is ``qrbtool convert SRC... --outdir DIR --skip-existing`` (with the
options named alike): the conversion library's job plans it, resumes it, records it and
makes the bag, and this module only runs its files as tasks of a few files each on a Dask
distributed cluster: the one at ``--scheduler``, or a local cluster of ``--workers``
processes (default: one per core). With ``--scheduler`` the workers must see the same
paths. Both give the same outputs, the same ``DIR/manifest.jsonl`` and the same bag for the
same archive and options, and each resumes what the other did.

``DIR/manifest.jsonl`` gets one JSON line per file (source below its root, output, status,
rows_recovered, rows, bytes, seconds, the options that shape the output, the source's
size, modification time and SHA-256, the output's SHA-256, the coded bytes left unread,
whether the page is suspect, warnings, and a message when it failed) as results arrive; a
later run keeps only the outputs whose source and options are those recorded and whose
bytes are those recorded and decode to the source's page. A worker that dies mid-run
loses nothing: the cluster runs its tasks again elsewhere. One run at a time holds DIR.
The exit status is 0 when every file was converted, 1 when any failed (they are listed)
or the record could not be written, 2 when the run cannot start, 130 when interrupted.

From Python:

>>> from qrb.archive import convert_archive
>>> summary = convert_archive(["scans"], "pngs", workers=4)
>>> summary.converted, summary.skipped, len(summary.failed)
"""

from __future__ import annotations

import argparse
import contextlib
import functools
import json
import logging
import math
import multiprocessing
import os
import signal
import sys
import threading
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

# The job's record and lock in the output folder, as the conversion library names them.
MANIFEST_NAME: str = _qrb.JOB_RECORD_NAME
LOCK_NAME: str = _qrb.JOB_LOCK_NAME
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
    """The input's path below the source folder it was found in (a file given: its name);
    a file skipped as not QRB: its path."""
    output: str
    """The output's path under the output folder (the bag's folder with ``bag``)."""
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
    """The options that shape the output: format, dpi, coded_order, ..."""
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
    warnings: list[str] = field(default_factory=list)
    """What went wrong without failing the file: OCR that could not run on the page."""
    pages: list[list[str]] = field(default_factory=list)
    """A document of a folder (``per_folder``): each page's [source, SHA-256]."""

    def to_json(self) -> str:
        fields = asdict(self)
        if not fields["message"]:
            del fields["message"]
        return json.dumps(fields)

    @classmethod
    def from_json(cls, line: str | bytes) -> Record:
        # Paths that are not UTF-8 keep their bytes as os.fsdecode gives them.
        text = os.fsdecode(line) if isinstance(line, bytes) else line
        return cls(**json.loads(text))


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
    messages: list[str] = field(default_factory=list)
    """The run's report, as qrbtool prints it: each failure and warning in the sources'
    order, then the summary."""


class _Progress:
    """The job's progress: a one-line bar on a terminal (nothing elsewhere), and the lines
    of its report kept."""

    def __init__(self, stream: IO[str], shown: bool) -> None:
        self.total, self.done, self.stream, self.shown = 0, 0, stream, shown
        self.lines: list[str] = []

    def begin(self, total: int, many: bool) -> None:
        self.total, self.shown = total, self.shown and total > 0

    def report(self, line: str) -> None:
        self.lines.append(line)

    def advance(self, count: int = 1) -> None:
        self.done += count
        if self.shown:
            filled = self.done * 30 // self.total
            bar = "#" * filled + "." * (30 - filled)
            self.stream.write(f"\r[{bar}] {self.done}/{self.total} files")
            self.stream.flush()

    def finish(self) -> None:
        if self.shown:
            self.stream.write("\n")
            self.stream.flush()
            self.shown = False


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


def _convert_tasks(options: dict[str, Any], tasks: list[tuple]) -> list[tuple[bytes, bool]]:
    """The task: a few files converted on a worker by its copy of the job, a record line
    each and whether the output was kept."""
    job = _qrb.ConvertJob(options)
    return [job.convert_task(task) for task in tasks]


def _failed_line(task: tuple, error: BaseException) -> bytes:
    """The record of a task that failed as a whole, such as a worker dying too often."""
    source, output = os.fsdecode(task[4]), os.fsdecode(task[7])
    record = Record(source=source, output=output, status="failed",
                    message=f"{os.fsdecode(task[1])}: {error!r}")
    return os.fsencode(record.to_json())


class _DaskExecutor:
    """The job's executor: its tasks in batches on the cluster, each finished as its batch
    comes back; Ctrl-C stops it, the tasks not finished left unfinished."""

    def __init__(self, options: dict[str, Any], client: Any,
                 cluster: Callable[[], contextlib.AbstractContextManager[Any]],
                 batch_size: int | None) -> None:
        self.options, self.client, self.cluster, self.batch_size = options, client, cluster, batch_size
        self.interrupted = False

    def __call__(self, tasks: list[tuple], finished: Callable[[int, bytes, bool], bool]) -> None:
        if not tasks:
            return
        try:
            with contextlib.ExitStack() as stack:
                client = self.client or stack.enter_context(self.cluster())
                self._run(client, tasks, finished)
        except KeyboardInterrupt:
            self.interrupted = True

    def _run(self, client: Any, tasks: list[tuple],
             finished: Callable[[int, bytes, bool], bool]) -> None:
        from distributed import as_completed

        size = self.batch_size
        if size is None:
            workers = max(1, len(client.scheduler_info().get("workers", {})))
            size = max(1, min(_MAX_BATCH, math.ceil(len(tasks) / (4 * workers))))
        batch_of = {}
        for start in range(0, len(tasks), size):
            batch = tasks[start : start + size]
            batch_of[client.submit(_convert_tasks, self.options, batch, pure=False)] = batch
        try:
            for future in as_completed(list(batch_of)):
                batch = batch_of[future]
                try:
                    results = future.result()
                except Exception as error:  # the task itself failed
                    results = [(_failed_line(task, error), False) for task in batch]
                going = True
                for task, (line, kept) in zip(batch, results):
                    going = finished(task[0], line, kept) and going
                if not going:
                    break  # the run stops: what it did could not be recorded
        finally:
            client.cancel(list(batch_of))


def _job_options(
    sources: Sequence[str | os.PathLike[str]], out: str, *, format: str, keep_partial: bool,
    coded_order: bool, dpi: int | None, max_pixels: int | None, pdfa: str | None,
    embed_sources: bool, ocr: str | None, text: str | os.PathLike[str] | None,
    alto: str | os.PathLike[str] | None, hocr: str | os.PathLike[str] | None, bag: bool,
    remove_strays: bool, verbose: bool, per_folder: bool,
) -> dict[str, Any]:
    """The job's options by qrbtool convert's names; the library checks them. Paths are
    absolute, so that workers started elsewhere find them."""
    from . import __version__

    return {
        "inputs": [os.fsencode(os.path.abspath(source)) for source in sources],
        "outdir": os.fsencode(os.path.abspath(out)),
        "format": format,
        "skip-existing": True,
        "keep-partial": keep_partial,
        "coded-order": coded_order,
        "dpi": dpi,
        "max-pixels": max_pixels or 0,
        "pdfa": pdfa,
        "embed-sources": embed_sources,
        "ocr": ocr or None,
        "text": None if text is None else os.fsencode(os.path.abspath(text)),
        "alto": None if alto is None else os.fsencode(os.path.abspath(alto)),
        "hocr": None if hocr is None else os.fsencode(os.path.abspath(hocr)),
        "bag": bag,
        "remove-strays": remove_strays,
        "verbose": verbose,
        "per-folder": per_folder,
        "software": f"qrb.archive {__version__}",
    }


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
    text: str | os.PathLike[str] | None = None,
    alto: str | os.PathLike[str] | None = None,
    hocr: str | os.PathLike[str] | None = None,
    bag: bool = False,
    remove_strays: bool = False,
    verbose: bool = False,
    per_folder: bool = False,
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
    `embed_sources`, else 2b), `embed_sources`, `ocr` (Tesseract's language names, "eng"),
    `text` (a folder for the recognised text), `alto` and `hocr` (folders for the recognised
    pages as ALTO 4 and as hOCR), `bag`, `remove_strays`, `verbose` (the
    report names the files skipped as not QRB) and `per_folder` (a PDF or TIFF of each
    folder's files) are qrbtool convert's options. `progress`: a bar on standard error (default: when it is a terminal).

    >>> convert_archive(["scans/2024"], "out", format="tiff", workers=2).failed
    []

    Raises ``ArchiveError`` when the run cannot start (also when another run holds `out`)
    and ``Interrupted`` (a ``KeyboardInterrupt``) when it is interrupted.
    """
    for source in sources:
        if not os.path.lexists(source):
            raise ArchiveError(f"{os.fsdecode(source)}: no such file or folder")
    workers = None if workers is None else whole_number(workers, "workers")
    batch_size = None if batch_size is None else whole_number(batch_size, "batch_size")
    options = _job_options(
        sources, os.fspath(out), format=format, keep_partial=bool(keep_partial),
        coded_order=bool(coded_order), dpi=dpi, max_pixels=max_pixels, pdfa=pdfa,
        embed_sources=bool(embed_sources), ocr=ocr, text=text, alto=alto, hocr=hocr, bag=bool(bag),
        remove_strays=bool(remove_strays), verbose=bool(verbose), per_folder=bool(per_folder),
    )
    try:
        job = _qrb.ConvertJob(options)
        job.validate()
    except ValueError as error:
        raise ArchiveError(str(error)) from None
    cluster = functools.partial(cluster_client, scheduler, workers, startup_timeout, log_level)
    executor = _DaskExecutor(options, client, cluster, batch_size)
    shown = sys.stderr.isatty() if progress is None else progress
    bar = _Progress(sys.stderr, shown)
    try:
        report = job.run(bar, executor)
    except ValueError as error:
        raise ArchiveError(str(error)) from None
    finally:
        bar.finish()
    summary = _summary_of(report, bar.lines)
    if executor.interrupted:
        raise Interrupted(summary, len(summary.records) + summary.unfinished)
    return summary


def _summary_of(report: dict[str, Any], lines: list[str]) -> Summary:
    kept = {index for index, (_, was_kept) in enumerate(report["records"]) if was_kept}
    records = [Record.from_json(line) for line, _ in report["records"]]
    return Summary(
        records=sorted(records, key=lambda record: record.source),
        converted=report["converted"],
        skipped=len(kept),
        failed=[record for record in records if record.status != "done"],
        suspect=[record for index, record in enumerate(records)
                 if record.suspect and index not in kept],
        not_qrb=len(report["not_qrb"]),
        not_qrb_files=report["not_qrb"],
        unreadable_folders=report["unreadable"],
        unfinished=report["unfinished"],
        write_error=report["trouble"],
        messages=lines,
    )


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
    parser.add_argument("--text", metavar="DIR",
                        help="with --ocr, the recognised text of each page under DIR, its tree "
                        "mirrored")
    parser.add_argument("--alto", metavar="DIR",
                        help="with --ocr, the recognised pages as ALTO 4 XML under DIR, named as "
                        "--text names its files (.xml)")
    parser.add_argument("--hocr", metavar="DIR",
                        help="with --ocr, the recognised pages as hOCR (XHTML) under DIR, named as "
                        "--text names its files (.hocr)")
    parser.add_argument("--remove-strays", action="store_true",
                        help="with --bag, remove the files under DIR/data/ that no record vouches "
                        "for (without it the bag is refused)")
    parser.add_argument("--per-folder", action="store_true",
                        help="with --format pdf or tiff: one document of each folder's files, "
                        "named for the folder")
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
            text=arguments.text,
            alto=arguments.alto,
            hocr=arguments.hocr,
            bag=arguments.bag,
            remove_strays=arguments.remove_strays,
            verbose=arguments.verbose,
            per_folder=arguments.per_folder,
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
    for line in summary.messages:
        _say(f"qrb.archive: {line}", sys.stderr)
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
