"""qrbtool's text layer against OCRmyPDF's, on pages at 300 dpi whose words are known.

    python3 bench/documents/ocr_compare.py [--qrbtool build/tools/qrbtool/qrbtool]
                                           [--jobs 8] [--keep DIR] [--no-ocrmypdf]

The pages are rendered at 300 dpi by Ghostscript from PDFs whose words pdftotext reads
exactly: the first pages of three manuals that Debian ships (libtasn1-doc's,
shared-mime-info's and the MIE format's in libimage-exiftool-perl, contents pages among
them), find(1) set by groff, and pages of two columns of the GPL that this script sets in
PostScript. Each page goes to
qrbtool as a QRB file (`qrbtool encode`) and to OCRmyPDF as the same pixels in a lossless
G4 TIFF (one multi-page file, `pamtotiff -g4`, 300 dpi), both asked for PDF/A-2b in
English.

For each program it prints: word recall and precision of the text layer as pdftotext
(its words with their boxes, `-bbox`, and its plain text, which joins a word hyphenated at
a line's end), `mutool draw -F txt` and Ghostscript's txtwrite give it back, against the
known words (each word with its surrounding punctuation taken off, counted as a multiset a
page), and pdftotext's recall for each source;
the share of the recognised words (`--text`, OCRmyPDF's `--sidecar`) that each extractor
finds as words of their own; the order of the words on the two-column pages (the longest
common subsequence of pdftotext's words and the known ones, over the words found); the
median IoU of pdftotext's word boxes with the source's; the text layer's size (the file
with it less the file without: OCRmyPDF without text is its run with
`--tesseract-timeout 0`); and the wall time of the whole run on one thread and on
`--jobs` threads.

Tools: ghostscript, poppler-utils, mupdf-tools, netpbm, libtiff-tools, groff-base,
ocrmypdf (Debian's), and the manuals: libtasn1-doc, shared-mime-info,
libimage-exiftool-perl.
"""

from __future__ import annotations

import argparse
import gzip
import html
import re
import shutil
import statistics
import subprocess
import tempfile
import textwrap
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# Each manual's label, the folder of the one PDF its package ships, its first and last page.
MANUALS = [
    ("libtasn1", Path("/usr/share/doc/libtasn1-doc"), 1, 12),
    ("shared-mime-info", Path("/usr/share/doc/shared-mime-info"), 1, 5),
    ("MIE", Path("/usr/share/doc/libimage-exiftool-perl/html"), 1, 4),
]
MAN_PAGE = Path("/usr/share/man/man1/find.1.gz")
MAN_PAGES = 5
LICENCE = Path("/usr/share/common-licenses/GPL-3")
COLUMN_PAGES = 6


@dataclass
class Word:
    text: str
    box: tuple[float, float, float, float]  # points, from the top left


@dataclass
class Page:
    name: str
    pbm: Path
    known: list[Word]
    two_columns: bool


@dataclass
class Run:
    seconds: dict[int, float] = field(default_factory=dict)  # threads -> wall time
    size: int = 0
    bare_size: int = 0
    pdf: Path | None = None
    recognised: list[str] = field(default_factory=list)  # each page's text as recognised


def run(args: list[str], **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run([str(a) for a in args], check=True, capture_output=True, **kwargs)


def norm(token: str) -> str:
    token = token.replace("\u2019", "'").replace("\u2018", "'").replace("\ufb01", "fi").replace("\ufb02", "fl")
    return re.sub(r"^\W+|\W+$", "", token)


def tokens(text: str) -> list[str]:
    return [t for t in (norm(w) for w in text.split()) if t]


def bbox_words(pdf: Path, page: int) -> list[Word]:
    out = run(["pdftotext", "-bbox", "-f", page, "-l", page, pdf, "-"]).stdout.decode("utf-8", "replace")
    words = []
    for m in re.finditer(r'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>', out):
        text = norm(html.unescape(m[5]))
        if text:
            words.append(Word(text, (float(m[1]), float(m[2]), float(m[3]), float(m[4]))))
    return words


def column_source(folder: Path) -> Path:
    """Pages of two columns of Times 10 on 12, the GPL's words in order, column by column."""
    words = LICENCE.read_text().split()
    lines = textwrap.wrap(" ".join(words), 46)
    per_column = 54
    program = ["%!PS", "<< /PageSize [612 792] >> setpagedevice"]
    at = 0
    for _ in range(COLUMN_PAGES):
        program.append("/Times-Roman findfont 10 scalefont setfont")
        for x in (60, 320):
            for row in range(per_column):
                if at < len(lines):
                    text = lines[at].replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
                    program.append(f"{x} {730 - 12 * row} moveto ({text}) show")
                    at += 1
        program.append("showpage")
    ps = folder / "columns.ps"
    ps.write_text("\n".join(program) + "\n", encoding="latin-1")
    pdf = folder / "columns.pdf"
    run(["ps2pdf", ps, pdf])
    return pdf


def man_source(folder: Path) -> Path:
    ps = run(["groff", "-Tps", "-man"], input=gzip.decompress(MAN_PAGE.read_bytes())).stdout
    pdf = folder / "find.pdf"
    run(["ps2pdf", "-", pdf], input=ps)
    return pdf


def make_pages(folder: Path) -> list[Page]:
    sources = [(label, next(where.glob("*.pdf")), first, last, False) for label, where, first, last in MANUALS]
    sources.append(("find", man_source(folder), 1, MAN_PAGES, False))
    sources.append(("columns", column_source(folder), 1, COLUMN_PAGES, True))
    pages = []
    for label, path, first, last, two_columns in sources:
        for number in range(first, last + 1):
            name = f"{len(pages) + 1:02d}-{label}-{number}"
            pbm = folder / f"{name}.pbm"
            run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw", "-r300",
                 f"-dFirstPage={number}", f"-dLastPage={number}", f"-sOutputFile={pbm}", path])
            pages.append(Page(name, pbm, bbox_words(path, number), two_columns))
    return pages


def timed(args: list) -> float:
    start = time.perf_counter()
    run(args)
    return time.perf_counter() - start


def run_qrbtool(tool: Path, pages: list[Page], folder: Path, jobs: int) -> Run:
    qrbs = []
    for page in pages:
        qrb = folder / f"{page.name}.qrb"
        run([tool, "encode", page.pbm, qrb])
        qrbs.append(qrb)
    result = Run()
    bare = folder / "qrbtool-bare.pdf"
    run([tool, "convert", *qrbs, "-o", bare, "-j", jobs])
    result.bare_size = bare.stat().st_size
    for threads in (1, jobs):
        pdf = folder / f"qrbtool-j{threads}.pdf"
        result.seconds[threads] = timed([tool, "convert", *qrbs, "-o", pdf, "--ocr", "eng", "-j", threads,
                                         "--text", folder / f"text-j{threads}"])
        result.pdf = pdf
    result.size = result.pdf.stat().st_size
    text = (folder / f"text-j{jobs}" / f"qrbtool-j{jobs}.txt").read_text()
    result.recognised = text.split("\f")
    return result


def run_ocrmypdf(pages: list[Page], folder: Path, jobs: int) -> Run:
    tiffs = []
    for page in pages:
        tif = folder / f"{page.name}.tif"
        tif.write_bytes(run(["pamtotiff", "-g4", "-xresolution", "300", "-yresolution", "300", page.pbm]).stdout)
        tiffs.append(tif)
    tiff = folder / "pages.tif"
    run(["tiffcp", *tiffs, tiff])
    common = ["ocrmypdf", "-q", "-l", "eng", "--output-type", "pdfa-2"]
    result = Run()
    bare = folder / "ocrmypdf-bare.pdf"
    run([*common, "--jobs", jobs, "--tesseract-timeout", "0", tiff, bare])
    result.bare_size = bare.stat().st_size
    for threads in (1, jobs):
        pdf = folder / f"ocrmypdf-j{threads}.pdf"
        sidecar = folder / f"ocrmypdf-j{threads}.txt"
        result.seconds[threads] = timed([*common, "--jobs", threads, "--sidecar", sidecar, tiff, pdf])
        result.pdf = pdf
    result.size = result.pdf.stat().st_size
    result.recognised = sidecar.read_text().split("\f")
    return result


def extracted(pdf: Path, number: int) -> dict[str, str]:
    gs = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", f"-dFirstPage={number}",
              f"-dLastPage={number}", "-sOutputFile=-", pdf]).stdout
    mutool = run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf, str(number)]).stdout
    poppler = run(["pdftotext", "-f", number, "-l", number, pdf, "-"]).stdout
    return {name: out.decode("utf-8", "replace") for name, out in
            (("pdftotext", poppler), ("mutool", mutool), ("txtwrite", gs))}


def matched(found: list[str], known: list[str]) -> int:
    pool: dict[str, int] = {}
    for word in known:
        pool[word] = pool.get(word, 0) + 1
    count = 0
    for word in found:
        if pool.get(word, 0) > 0:
            pool[word] -= 1
            count += 1
    return count


def common_subsequence(a: list[str], b: list[str]) -> int:
    previous = [0] * (len(b) + 1)
    for x in a:
        current = [0]
        for j, y in enumerate(b):
            current.append(previous[j] + 1 if x == y else max(previous[j + 1], current[j]))
        previous = current
    return previous[-1]


def iou(a: tuple, b: tuple) -> float:
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    if w <= 0 or h <= 0:
        return 0.0
    inter = w * h
    return inter / ((a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter)


def box_ious(found: list[Word], known: list[Word]) -> list[float]:
    """Each found word paired with the unpaired known word of the same text it overlaps most."""
    free = list(known)
    values = []
    for word in found:
        best, best_iou = None, 0.0
        for candidate in free:
            if candidate.text == word.text:
                value = iou(word.box, candidate.box)
                if value > best_iou:
                    best, best_iou = candidate, value
        if best is not None:
            free.remove(best)
            values.append(best_iou)
    return values


def source_of(page: Page) -> str:
    return page.name.split("-", 1)[1].rsplit("-", 1)[0]


def evaluate(name: str, result: Run, pages: list[Page], jobs: int) -> tuple[list[str], dict[str, float]]:
    known_total = 0
    boxed = [0, 0]  # pdftotext -bbox: matched, found
    by_source: dict[str, list[int]] = {}  # pdftotext: matched, known
    counts = {"pdftotext": [0, 0], "mutool": [0, 0], "txtwrite": [0, 0]}  # matched, found
    own = {"pdftotext": [0, 0], "mutool": [0, 0], "txtwrite": [0, 0]}  # recognised words found, recognised
    order = [0, 0]
    ious: list[float] = []
    for number, page in enumerate(pages, 1):
        known = [w.text for w in page.known]
        known_total += len(known)
        recognised = tokens(result.recognised[number - 1]) if number - 1 < len(result.recognised) else []
        for extractor, text in extracted(result.pdf, number).items():
            found = tokens(text)
            counts[extractor][0] += matched(found, known)
            counts[extractor][1] += len(found)
            own[extractor][0] += matched(found, recognised)
            own[extractor][1] += len(recognised)
            if extractor == "pdftotext":
                counted = by_source.setdefault(source_of(page), [0, 0])
                counted[0] += matched(found, known)
                counted[1] += len(known)
            if extractor == "pdftotext" and page.two_columns:
                common = [w for w in found if w in set(known)]
                order[0] += common_subsequence(common, known)
                order[1] += matched(found, known)
        boxes = bbox_words(result.pdf, number)
        boxed[0] += matched([w.text for w in boxes], known)
        boxed[1] += len(boxes)
        ious += box_ious(boxes, page.known)
    layer = result.size - result.bare_size
    row = [name, f"{boxed[0] / known_total:.3f} / {boxed[0] / max(boxed[1], 1):.3f}"]
    for extractor in counts:
        m, f = counts[extractor]
        row.append(f"{m / known_total:.3f} / {m / max(f, 1):.3f}")
    for extractor in own:
        row.append(f"{own[extractor][0] / max(own[extractor][1], 1):.3f}")
    row.append(f"{order[0] / max(order[1], 1):.3f}")
    row.append(f"{statistics.median(ious):.3f}")
    row.append(f"{layer:,} ({100 * layer / result.bare_size:.1f} %)")
    row.append(f"{result.seconds[1]:.1f} s")
    row.append(f"{result.seconds[jobs]:.1f} s")
    return row, {source: m / max(k, 1) for source, (m, k) in by_source.items()}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qrbtool", type=Path, default=ROOT / "build/tools/qrbtool/qrbtool")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--keep", type=Path, help="keep the pages and outputs in this folder")
    parser.add_argument("--no-ocrmypdf", action="store_true", help="qrbtool alone (to compare two builds)")
    args = parser.parse_args()
    folder = args.keep or Path(tempfile.mkdtemp(prefix="ocr-compare-"))
    folder.mkdir(parents=True, exist_ok=True)
    try:
        pages = make_pages(folder)
        words = sum(len(p.known) for p in pages)
        print(f"{len(pages)} pages, {words:,} known words "
              f"({sum(len(p.known) for p in pages if p.two_columns):,} on {COLUMN_PAGES} two-column pages)\n")
        results = [("qrbtool", evaluate("qrbtool", run_qrbtool(args.qrbtool, pages, folder, args.jobs), pages,
                                        args.jobs))]
        if not args.no_ocrmypdf:
            results.append(("OCRmyPDF", evaluate("OCRmyPDF", run_ocrmypdf(pages, folder, args.jobs), pages,
                                                 args.jobs)))
        rows = [row for _, (row, _) in results]
        head = ["", "recall / precision: pdftotext -bbox", "pdftotext", "mutool", "txtwrite",
                "recognised words found: pdftotext", "mutool", "txtwrite", "order, two columns",
                "median box IoU", "text layer", "time -j 1", f"time -j {args.jobs}"]
        print("| " + " | ".join(head) + " |")
        print("|" + "---|" * len(head))
        for row in rows:
            print("| " + " | ".join(row) + " |")
        print("\n| pdftotext's recall by source | " + " | ".join(name for name, _ in results) + " |")
        print("|---|" + "---:|" * len(results))
        for source in results[0][1][1]:
            print(f"| {source} | " + " | ".join(f"{by[source]:.3f}" for _, (_, by) in results) + " |")
    finally:
        if args.keep is None:
            shutil.rmtree(folder)


if __name__ == "__main__":
    main()
