"""Converting archives of QRB files on a Dask cluster.

    python3 -m qrb.archive SRC... --out DIR [--format png|tiff|pbm|pdf]
                           [--scheduler ADDRESS] [--workers N] [--keep-partial]
                           [--dpi N] [--coded-order] [--max-pixels N]
                           [--pdfa 2b|3b|1b|none] [--embed-sources] [--ocr LANG]

Every QRB file under the source folders (walked recursively and told by content, as
``qrbtool convert`` finds them; other files are skipped and counted; a file named on the
command line is always taken) is converted by the conversion library under qrbtool (qrbconv), as
tasks of a few files each on a Dask distributed cluster: the one at ``--scheduler``, or a
local cluster of ``--workers`` processes (default: one per core). The source tree is
mirrored under ``--out``; with ``--scheduler`` the workers must see the same paths.
``--keep-partial``, ``--dpi``, ``--coded-order``, ``--max-pixels``, ``--pdfa``,
``--embed-sources`` and ``--ocr`` mean what they mean to ``qrbtool convert``.

Each output is written whole or not at all. ``DIR/manifest.jsonl`` gets one JSON line per
file (source, output, status, rows_recovered, rows, bytes, seconds, the options that shape
the output, and a message when it failed) as results arrive; a later run with the same
options skips the files it lists as done whose outputs are still complete, so an
interrupted run resumes. A worker that dies mid-run loses nothing:
the cluster runs its tasks again elsewhere. The exit status is 0 when every file was
converted, 1 when any failed (they are listed), 2 for a wrong command line.

From Python:

>>> from qrb.archive import convert_archive
>>> summary = convert_archive(["scans"], "pngs", workers=4)
>>> summary.converted, summary.skipped, len(summary.failed)
"""

from __future__ import annotations

import argparse
import contextlib
import json
import logging
import math
import os
import sys
import time
from dataclasses import asdict, dataclass, field
from typing import IO, Any, Iterator, Sequence

from . import _qrb

__all__ = [
    "Record",
    "Summary",
    "ArchiveError",
    "convert_archive",
    "cluster_client",
    "main",
    "MANIFEST_NAME",
]

MANIFEST_NAME = "manifest.jsonl"
_MAX_BATCH = 16
# The formats, the pixel limit and the resolutions are the conversion library's.
_FORMATS: tuple[str, ...] = _qrb.FORMATS
DEFAULT_MAX_PIXELS: int = _qrb.DEFAULT_MAX_PIXELS


class ArchiveError(ValueError):
    """The conversion cannot start: a missing source, an unknown format, clashing outputs."""


@dataclass(frozen=True)
class Record:
    """One file's line of the manifest."""

    source: str
    """The input's absolute path."""
    output: str
    """The output's path under the output folder."""
    status: str
    """"done", or what went wrong: "damaged", "not-qrb", "cannot-read", "cannot-write",
    "refused", "failed"."""
    rows_recovered: int | None = None
    rows: int | None = None
    bytes: int = 0
    """Bytes written to the output; 0 when nothing was written."""
    seconds: float = 0.0
    message: str = ""
    options: dict[str, Any] = field(default_factory=dict)
    """The options that shape the output besides its format: dpi, coded_order."""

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
    """Files in the source folders skipped because they are not QRB."""


@dataclass(frozen=True)
class _Job:
    source: str
    output: str  # relative to the output folder


def _find_jobs(
    sources: Sequence[str | os.PathLike[str]], format: str, out: str
) -> tuple[list[_Job], int]:
    """The files to convert and their outputs, planned as qrbtool plans ``--outdir out``,
    and the number skipped as not QRB."""
    operands = [os.path.abspath(source) for source in sources]
    for source, operand in zip(sources, operands):
        if not os.path.exists(operand):
            raise ArchiveError(f"{source}: no such file or folder")
    try:
        planned, not_qrb = _qrb.plan_archive(operands, out, format)
    except ValueError as error:
        raise ArchiveError(str(error)) from None
    jobs = [_Job(source, os.path.relpath(output, out)) for source, output in planned]
    return jobs, not_qrb


def _read_manifest(path: str) -> dict[str, Record]:
    """The last record of each source; lines a killed run left unfinished are ignored."""
    records: dict[str, Record] = {}
    with contextlib.suppress(FileNotFoundError), open(path, encoding="utf-8") as manifest:
        for line in manifest:
            with contextlib.suppress(ValueError, TypeError):
                record = Record.from_json(line)
                records[record.source] = record
    return records


def _already_done(job: _Job, record: Record | None, out: str, options: dict[str, Any]) -> bool:
    if record is None or record.status != "done":
        return False
    if record.output != job.output or record.options != options:
        return False
    try:
        return os.path.getsize(os.path.join(out, job.output)) == record.bytes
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
        _qrb.prepare_folders(out, [output for _, output in jobs])
    except ValueError as error:
        unprepared = str(error)
    for source, output in jobs:
        started = time.perf_counter()
        if unprepared:
            outcome = {"status": "cannot-write", "message": unprepared}
        else:
            outcome = _qrb.convert_file(
                source,
                output,
                options.format,
                options.keep_partial,
                options.coded_order,
                options.dpi,
                options.max_pixels,
                pdfa=options.pdfa,
                embed_sources=options.embed_sources,
                ocr=options.ocr,
            )
            # Not in the manifest yet.
            outcome.pop("unread", None)
            outcome.pop("suspect", None)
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
def cluster_client(scheduler: str | None = None, workers: int | None = None) -> Iterator[Any]:
    """A ``distributed.Client`` of the scheduler at `scheduler`, else of a local cluster of
    `workers` processes (default: one per core), one thread each, closed on leaving."""
    from distributed import Client, LocalCluster

    if scheduler:
        with Client(scheduler) as client:
            yield client
        return
    # Worker processes on this machine only, reachable from it alone; no dashboard.
    with LocalCluster(
        n_workers=workers or os.cpu_count() or 1,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address="127.0.0.1:0",
        scheduler_kwargs={"dashboard": False},
        silence_logs=logging.ERROR,
    ) as cluster, Client(cluster) as client:
        yield client


def _run(
    client: Any, pending: list[_Job], out: str, options: _PageOptions,
    batch_size: int | None, manifest: IO[str], progress: _Progress,
) -> list[Record]:
    from distributed import as_completed

    if batch_size is None:
        workers = max(1, len(client.scheduler_info().get("workers", {})))
        batch_size = max(1, min(_MAX_BATCH, math.ceil(len(pending) / (4 * workers))))
    batch_of = {}
    for batch in _batches(pending, batch_size):
        pairs = [(job.source, os.path.join(out, job.output)) for job in batch]
        future = client.submit(_convert_batch, pairs, out, options, pure=False)
        batch_of[future] = batch
    records: list[Record] = []
    try:
        for future in as_completed(list(batch_of)):
            batch = batch_of[future]
            try:
                outcomes = future.result()
            except Exception as error:  # the task itself failed, such as a worker dying too often
                outcomes = [
                    {"status": "failed", "message": f"{job.source}: {error!r}"} for job in batch
                ]
            for job, outcome in zip(batch, outcomes):
                record = Record(
                    source=job.source, output=job.output, options=options.shaping(), **outcome
                )
                records.append(record)
                manifest.write(record.to_json() + "\n")
            manifest.flush()
            progress.advance(len(batch))
    finally:
        client.cancel(list(batch_of))
    return records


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
    client: Any = None,
    scheduler: str | None = None,
    workers: int | None = None,
    batch_size: int | None = None,
    progress: bool | None = None,
) -> Summary:
    """Convert every QRB file under `sources` into `out`, as tasks on a Dask cluster.

    The cluster is `client` (a ``distributed.Client``), else the scheduler at `scheduler`,
    else a local cluster of `workers` processes made for the run. `keep_partial`,
    `coded_order`, `dpi`, `max_pixels` (None or 0: no limit), `pdfa` ("2b", "3b", "1b" or "none";
    None: 3b with `embed_sources`, else 2b), `embed_sources` and `ocr` (Tesseract's language
    names, "eng") are qrbtool convert's options. `progress`: a bar on standard
    error (default: when it is a terminal).

    >>> convert_archive(["scans/2024"], "out", format="tiff", workers=2).failed
    []

    Raises ``ArchiveError`` when the run cannot start.
    """
    if format not in _FORMATS:
        raise ArchiveError(f"cannot write {format!r} (qrbtool writes {', '.join(_FORMATS)})")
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
    options = _PageOptions(
        format, keep_partial, coded_order, dpi or 0, max_pixels or 0, pdfa, embed_sources, ocr or ""
    )
    out = os.path.abspath(out)
    jobs, not_qrb = _find_jobs(sources, format, out)
    os.makedirs(out, exist_ok=True)
    manifest_path = os.path.join(out, MANIFEST_NAME)
    earlier = _read_manifest(manifest_path)

    shaping = options.shaping()
    kept = [
        earlier[job.source]
        for job in jobs
        if _already_done(job, earlier.get(job.source), out, shaping)
    ]
    kept_sources = {record.source for record in kept}
    pending = [job for job in jobs if job.source not in kept_sources]

    shown = sys.stderr.isatty() if progress is None else progress
    bar = _Progress(len(pending), sys.stderr, shown)
    new: list[Record] = []
    if pending:
        with open(manifest_path, "a", encoding="utf-8") as manifest:
            with contextlib.ExitStack() as stack:
                if client is None:
                    client = stack.enter_context(cluster_client(scheduler, workers))
                new = _run(client, pending, out, options, batch_size, manifest, bar)
    bar.close()

    records = sorted(kept + new, key=lambda record: record.source)
    _write_manifest(manifest_path, records)
    failed = [record for record in records if record.status != "done"]
    converted = sum(record.status == "done" for record in new)
    return Summary(records=records, converted=converted, skipped=len(kept), failed=failed,
                   not_qrb=not_qrb)


def _write_manifest(path: str, records: list[Record]) -> None:
    """The manifest of the whole run, sorted by source, in place of the lines appended."""
    partial = path + ".part"
    with open(partial, "w", encoding="utf-8") as manifest:
        for record in records:
            manifest.write(record.to_json() + "\n")
        manifest.flush()
        os.fsync(manifest.fileno())
    os.replace(partial, path)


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
    return parser


def main(argv: Sequence[str] | None = None) -> int:
    """The command line; returns the exit status."""
    arguments = _arguments().parse_args(argv)
    if arguments.workers is not None and arguments.workers < 1:
        print("qrb.archive: --workers must be at least 1", file=sys.stderr)
        return 2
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
            scheduler=arguments.scheduler,
            workers=arguments.workers,
        )
    except ArchiveError as error:
        print(f"qrb.archive: {error}", file=sys.stderr)
        return 2
    for record in summary.failed:
        message = record.message or f"{record.source}: {record.status}"
        print(f"qrb.archive: {message}", file=sys.stderr)
    total = len(summary.records)
    print(
        f"{total} files: {summary.converted} converted, {summary.skipped} already done, "
        f"{len(summary.failed)} failed, {summary.not_qrb} skipped as not QRB; "
        f"manifest {os.path.join(arguments.out, MANIFEST_NAME)}"
    )
    return 1 if summary.failed else 0


if __name__ == "__main__":
    # Run as the module qrb.archive, not __main__, so that the workers find the task by name.
    from qrb.archive import main as _main

    sys.exit(_main())
