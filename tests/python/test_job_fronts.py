"""qrbtool convert and qrb.archive are two fronts over one conversion job: for the same
archive and options they give the same outputs, record and bag, each resumes what the
other did, and each keeps an output only while it still is what the record vouches for.
The faults of a migration are one table, run through both fronts."""

from __future__ import annotations

import fcntl
import hashlib
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import pytest

import qrb
from conftest import read_page
from qrb.archive import LOCK_NAME, MANIFEST_NAME, cluster_client

FRONTS = ("qrbtool", "archive")
BAG_FILES = ("manifest-sha256.txt", "qrb-sources.txt", "qrb-failures.txt")


@pytest.fixture(scope="module")
def client():
    with cluster_client(workers=2) as client:
        yield client


@pytest.fixture(scope="module")
def pages() -> dict[str, bytes]:
    return {name: qrb.encode(read_page(name)) for name in ("tasn1-01", "tasn1-02", "rose-dither")}


def make_source(root: Path, pages: dict[str, bytes]) -> Path:
    """Two pages of one name in two folders, one more, and a page cut short."""
    for relative, page in (("a/page.qrb", "tasn1-01"), ("b/page.qrb", "tasn1-02"),
                           ("b/rose.qrb", "rose-dither")):
        (root / relative).parent.mkdir(parents=True, exist_ok=True)
        (root / relative).write_bytes(pages[page])
    (root / "b" / "cut.qrb").write_bytes(pages["rose-dither"][:300])
    return root


@dataclass
class Run:
    status: int
    err: str


def convert(front: str, client, sources: list[Path], out: Path, *options: str) -> Run:
    """One run of a front into `out`, resuming what is there, with the options both take."""
    if front == "qrbtool":
        args = [os.environ["QRB_QRBTOOL"], "convert", *map(str, sources), "--outdir", str(out),
                "--skip-existing", "-j", "2", *options]
    else:
        args = [sys.executable, "-m", "qrb.archive", *map(str, sources), "--out", str(out),
                "--scheduler", client.scheduler.address, *options]
    done = subprocess.run(args, capture_output=True, text=True, timeout=300)
    assert "Traceback" not in done.stderr, done.stderr
    return Run(done.returncode, done.stderr)


def record(out: Path) -> list[dict]:
    lines = (out / MANIFEST_NAME).read_text().splitlines()
    return [{k: v for k, v in json.loads(line).items() if k != "seconds"} for line in lines]


def payload(bag: Path) -> dict[str, bytes]:
    return {p.relative_to(bag).as_posix(): p.read_bytes()
            for p in sorted((bag / "data").rglob("*")) if p.is_file()}


def check_bag(bag: Path) -> None:
    for listing in ("manifest-sha256.txt", "tagmanifest-sha256.txt"):
        subprocess.run(["sha256sum", "--check", "--strict", "--quiet", listing], cwd=bag,
                       check=True)


@pytest.mark.parametrize("first, second", [("qrbtool", "archive"), ("archive", "qrbtool")])
def test_both_fronts_give_the_same_bag_and_resume_each_other(client, pages, tmp_path, first,
                                                             second):
    source = make_source(tmp_path / "src", pages)
    bags = {}
    for front in FRONTS:
        bags[front] = tmp_path / front
        convert(front, client, [source], bags[front], "--bag")
        check_bag(bags[front])
    assert payload(bags["qrbtool"]) == payload(bags["archive"])
    for name in BAG_FILES:
        assert (bags["qrbtool"] / name).read_bytes() == (bags["archive"] / name).read_bytes(), name
    assert record(bags["qrbtool"]) == record(bags["archive"])
    assert "b/cut.qrb\tdamaged\t" in (bags["qrbtool"] / "qrb-failures.txt").read_text()

    # One front's run resumed by the other: nothing converted again.
    resumed = convert(second, client, [source], bags[first], "--bag")
    assert "1 of 4 files failed, 3 skipped as already converted" in resumed.err, resumed.err
    check_bag(bags[first])
    assert verify_bag(bags[first]).returncode == 0

    # qrbtool verify --bag: the manifests, the Oxum and the sources still there.
    (source / "b" / "rose.qrb").write_bytes(pages["tasn1-01"])
    with open(bags[first] / "data" / "a" / "page.png", "ab") as output:
        output.write(b"\0")
    checked = verify_bag(bags[first])
    assert checked.returncode == 1, checked.stdout
    assert f"{bags[first] / 'data/a/page.png'}: its SHA-256 is not the one the bag lists" in checked.stdout
    assert "Payload-Oxum" in checked.stdout
    assert f"{source / 'b/rose.qrb'}: the source is not the one the bag records" in checked.stdout


def verify_bag(bag: Path) -> subprocess.CompletedProcess:
    return subprocess.run([os.environ["QRB_QRBTOOL"], "verify", "--bag", str(bag)],
                          capture_output=True, text=True, timeout=120)


# Each fault: what is done between a first run and a second (given the source folder and
# the output folder), the options of both runs and of the second, and what must hold after.
@dataclass
class Fault:
    name: str
    change: Callable[[Path, Path], None]
    check: Callable[[Path, Path, Run], None]
    options: tuple[str, ...] = ("--bag",)
    again: tuple[str, ...] = ()


def replace_source(src: Path, out: Path) -> None:
    shutil.copy(src / "b" / "rose.qrb", src / "a" / "page.qrb")


def sha256(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


def source_replaced_is_converted_again(src: Path, out: Path, run: Run) -> None:
    assert (out / "data/a/page.png").read_bytes() == (out / "data/b/rose.png").read_bytes()
    check_bag(out)  # pairs the new source with its own output
    sources = (out / "qrb-sources.txt").read_text()
    assert f"a/page.qrb\t{sha256(src / 'a/page.qrb')}\t" in sources


def zero_a_block_the_record_vouches_for(src: Path, out: Path) -> None:
    # A block of zeros in the output and a record updated to it: only decoding tells.
    output = out / "data/a/page.png"
    shutil.copy(output, out.parent / "whole.png")
    data = bytearray(output.read_bytes())
    data[len(data) // 2 : len(data) // 2 + 64] = bytes(64)
    output.write_bytes(bytes(data))
    digest = hashlib.sha256(bytes(data)).hexdigest()
    lines = [json.loads(line) for line in (out / MANIFEST_NAME).read_text().splitlines()]
    for line in lines:
        if line["output"] == "data/a/page.png":
            line["sha256"] = digest
    (out / MANIFEST_NAME).write_text("".join(json.dumps(line) + "\n" for line in lines))


def zeroed_output_is_written_again(src: Path, out: Path, run: Run) -> None:
    assert "1 file converted, 2 skipped as already converted" in run.err, run.err
    assert (out / "data/a/page.png").read_bytes() == (out.parent / "whole.png").read_bytes()
    check_bag(out)


def new_options_convert_again(src: Path, out: Path, run: Run) -> None:
    assert "3 files converted\n" in run.err, run.err
    for name in ("a/page", "b/page", "b/rose"):
        assert b"/EmbeddedFiles" in (out / "data" / f"{name}.pdf").read_bytes(), name


def add_stray(src: Path, out: Path) -> None:
    (out / "data" / "extra.png").write_bytes(b"made by no run")


def remove_a_source(src: Path, out: Path) -> None:
    (src / "b" / "rose.qrb").unlink()


def stray_is_named_and_the_bag_refused(name: str) -> Callable[[Path, Path, Run], None]:
    def check(src: Path, out: Path, run: Run) -> None:
        assert run.status != 0 and f"(data/{name})" in run.err and "--remove-strays" in run.err, \
            run.err
        assert not (out / "tagmanifest-sha256.txt").exists()
    return check


def stray_is_removed(src: Path, out: Path, run: Run) -> None:
    assert not (out / "data" / "extra.png").exists()
    check_bag(out)


def hold_the_folder(src: Path, out: Path) -> None:
    held = open(out / LOCK_NAME, "w")  # noqa: SIM115 (held for the second run, closed at exit)
    fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
    held.write(f"{os.getpid()}\n")
    held.flush()
    HELD.append(held)


HELD: list = []


def held_folder_is_refused(src: Path, out: Path, run: Run) -> None:
    for held in HELD:
        held.close()
    HELD.clear()
    assert run.status != 0 and f"in use by another run (process {os.getpid()})" in run.err, run.err


def nothing(src: Path, out: Path) -> None:
    pass


def text_mirrors_the_tree(src: Path, out: Path, run: Run) -> None:
    texts = out.parent / "text"
    assert sorted(p.relative_to(texts).as_posix() for p in texts.rglob("*.txt")) == \
        ["a/page.txt", "b/page.txt", "b/rose.txt"]
    first, second = ((texts / name).read_text() for name in ("a/page.txt", "b/page.txt"))
    assert first.strip() and second.strip() and first != second


def link_at_a_text_name(src: Path, out: Path) -> None:
    texts = out.parent / "text"
    (texts / "b" / "page.txt").unlink()
    (out.parent / "outside.txt").write_text("KEEP\n")
    (texts / "b" / "page.txt").symlink_to(out.parent / "outside.txt")
    (src / "b" / "page.qrb").write_bytes((src / "b" / "page.qrb").read_bytes())  # touched: redone


def no_text_through_the_link(src: Path, out: Path, run: Run) -> None:
    assert (out.parent / "outside.txt").read_text() == "KEEP\n"
    assert run.status != 0 and "link" in run.err, run.err


def damage_a_header(src: Path, out: Path) -> None:
    header = bytearray((src / "b" / "rose.qrb").read_bytes())
    header[20] ^= 0xFF
    (src / "b" / "flipped.qrb").write_bytes(bytes(header))


def damaged_header_is_a_damaged_page(src: Path, out: Path, run: Run) -> None:
    assert run.status != 0 and "b/flipped.qrb: damaged page" in run.err, run.err
    assert "b/flipped.qrb\tdamaged\t" in (out / "qrb-failures.txt").read_text()


def block_a_folder(src: Path, out: Path) -> None:
    shutil.rmtree(out / "data" / "b")
    (out / "data" / "b").write_text("a file where a folder of outputs goes\n")
    (src / "a" / "page.qrb").touch()  # to be converted again


def only_the_files_below_fail(src: Path, out: Path, run: Run) -> None:
    assert run.status != 0, run.err
    assert "1 file converted" not in run.err and "2 of 3 files failed" in run.err, run.err
    lines = {line["output"]: line["status"] for line in record(out)}
    assert lines == {"data/a/page.png": "done", "data/b/page.png": "cannot-write",
                     "data/b/rose.png": "cannot-write"}, lines


def link_at_a_document(src: Path, out: Path) -> None:
    (out.parent / "outside.pdf").write_bytes(b"KEEP")
    (out / "data" / "b.pdf").unlink()
    (out / "data" / "b.pdf").symlink_to(out.parent / "outside.pdf")


def no_document_through_the_link(src: Path, out: Path, run: Run) -> None:
    assert (out.parent / "outside.pdf").read_bytes() == b"KEEP"
    assert run.status != 0 and "link" in run.err, run.err
    assert {line["output"]: line["status"] for line in record(out)}["data/b.pdf"] == "cannot-write"


def refused_at_once(src: Path, out: Path, run: Run) -> None:
    assert run.status == 2 and "applies to PDF only" in run.err, run.err


def needs_ocr(option: str) -> Callable[[Path, Path, Run], None]:
    def check(src: Path, out: Path, run: Run) -> None:
        assert run.status == 2 and f"--{option} needs --ocr LANG" in run.err, run.err
        assert not (out.parent / "side").exists()
    return check


def side_outputs_added_convert_again(src: Path, out: Path, run: Run) -> None:
    assert "3 files converted\n" in run.err, run.err
    for folder, extension in (("alto", "xml"), ("hocr", "hocr")):
        names = sorted(p.relative_to(out.parent / folder).as_posix()
                       for p in (out.parent / folder).rglob(f"*.{extension}"))
        assert names == [f"{name}.{extension}" for name in ("a/page", "b/page", "b/rose")], names


FAULTS = [
    Fault("source replaced since", replace_source, source_replaced_is_converted_again),
    Fault("zeroed block the record vouches for", zero_a_block_the_record_vouches_for,
          zeroed_output_is_written_again),
    Fault("new options", nothing, new_options_convert_again, ("--bag", "--format", "pdf"),
          ("--embed-sources",)),
    Fault("a file no run made", add_stray, stray_is_named_and_the_bag_refused("extra.png")),
    Fault("an output whose source was removed", remove_a_source,
          stray_is_named_and_the_bag_refused("b/rose.png")),
    Fault("strays removed when asked", add_stray, stray_is_removed, ("--bag",),
          ("--remove-strays",)),
    Fault("a page whose byte 20 is damaged", damage_a_header, damaged_header_is_a_damaged_page),
    Fault("an output folder that cannot be made", block_a_folder, only_the_files_below_fail),
    Fault("a link where a folder's document goes", link_at_a_document,
          no_document_through_the_link, ("--bag", "--per-folder", "--format", "pdf")),
    Fault("a folder another run holds", hold_the_folder, held_folder_is_refused),
    Fault("an option that does not apply", nothing, refused_at_once, ("--bag",),
          ("--ocr", "eng")),
    Fault("ALTO without --ocr", nothing, needs_ocr("alto"), ("--format", "pdf"),
          ("--alto", "{tmp}/side")),
    Fault("hOCR without --ocr", nothing, needs_ocr("hocr"), ("--format", "pdf"),
          ("--hocr", "{tmp}/side")),
    Fault("ALTO and hOCR asked for on a rerun", nothing, side_outputs_added_convert_again,
          ("--format", "pdf", "--ocr", "eng"), ("--alto", "{tmp}/alto", "--hocr", "{tmp}/hocr")),
]


@pytest.mark.parametrize("front", FRONTS)
@pytest.mark.parametrize("fault", FAULTS, ids=lambda fault: fault.name)
def test_fault(client, pages, tmp_path, front, fault):
    src = make_source(tmp_path / "src", pages)
    (src / "b" / "cut.qrb").unlink()
    out = tmp_path / "out"
    first = convert(front, client, [src], out, *fault.options)
    assert first.status == 0, first.err
    fault.change(src, out)
    again = [option.format(tmp=tmp_path) for option in fault.again]
    fault.check(src, out, convert(front, client, [src], out, *fault.options, *again))


def test_documents_per_folder_are_the_same_from_both_fronts(client, pages, tmp_path):
    src = make_source(tmp_path / "src", pages)
    (src / "b" / "cut.qrb").unlink()
    (src / "top.qrb").write_bytes(pages["tasn1-02"])
    # Documents say when they were made: one time for qrbtool and the cluster's workers.
    def made_at(epoch: str | None) -> None:
        if epoch is None:
            os.environ.pop("SOURCE_DATE_EPOCH", None)
        else:
            os.environ["SOURCE_DATE_EPOCH"] = epoch

    bags = {}
    made_at("1700000000")
    client.run(made_at, "1700000000")
    try:
        for front in FRONTS:
            bags[front] = tmp_path / front
            run = convert(front, client, [src], bags[front], "--per-folder", "--bag", "--format",
                          "pdf")
            assert run.status == 0, run.err
    finally:
        made_at(None)
        client.run(made_at, None)
    for front in FRONTS:
        assert verify_bag(bags[front]).returncode == 0
    assert sorted(payload(bags["qrbtool"])) == ["data/a.pdf", "data/b.pdf", "data/src.pdf"]
    for name in BAG_FILES:
        assert (bags["qrbtool"] / name).read_bytes() == (bags["archive"] / name).read_bytes(), name
    sources = (bags["qrbtool"] / "qrb-sources.txt").read_text()
    assert f"b/page.qrb\t{sha256(src / 'b/page.qrb')}\tdata/b.pdf\n" in sources
    assert f"b/rose.qrb\t{sha256(src / 'b/rose.qrb')}\tdata/b.pdf\n" in sources
    resumed = convert("archive", client, [src], bags["qrbtool"], "--per-folder", "--bag",
                      "--format", "pdf")
    assert "0 files converted, 3 skipped as already converted" in resumed.err, resumed.err
    (src / "b" / "rose.qrb").write_bytes(pages["tasn1-01"])  # a page changed: its document redone
    redone = convert("qrbtool", client, [src], bags["qrbtool"], "--per-folder", "--bag",
                     "--format", "pdf")
    assert "1 file converted, 2 skipped as already converted" in redone.err, redone.err
    assert verify_bag(bags["qrbtool"]).returncode == 0


@pytest.mark.parametrize("front", FRONTS)
def test_text_side_outputs_follow_the_plan(client, pages, tmp_path, front):
    src = make_source(tmp_path / "src", pages)
    (src / "b" / "cut.qrb").unlink()
    out = tmp_path / "out"
    options = ("--format", "pdf", "--ocr", "eng", "--text", str(tmp_path / "text"))
    run = convert(front, client, [src], out, *options)
    assert run.status == 0, run.err
    text_mirrors_the_tree(src, out, run)
    link_at_a_text_name(src, out)
    no_text_through_the_link(src, out, convert(front, client, [src], out, *options))


ALTO = "{http://www.loc.gov/standards/alto/ns-v4#}"
XHTML = "{http://www.w3.org/1999/xhtml}"


def text_layer_words(pdf: Path) -> list[str]:
    done = subprocess.run(["pdftotext", "-bbox", str(pdf), "-"], capture_output=True,
                          text=True, check=True, timeout=60)
    page = ET.fromstring(done.stdout).find(f".//{XHTML}page")
    return [word.text for word in page.iter(f"{XHTML}word")]


def alto_words(path: Path) -> tuple[tuple[int, int], list[tuple[str, tuple[int, ...]]]]:
    """The page's size and its words with their boxes (left, top, right, bottom)."""
    root = ET.parse(path).getroot()
    assert root.tag == f"{ALTO}alto"
    assert root.get("{http://www.w3.org/2001/XMLSchema-instance}schemaLocation").startswith(
        "http://www.loc.gov/standards/alto/ns-v4# ")
    assert root.findtext(f"{ALTO}Description/{ALTO}MeasurementUnit") == "pixel"
    assert root.findtext(f"{ALTO}Description/{ALTO}sourceImageInformation/{ALTO}fileName") == \
        f"{path.stem}.qrb"
    (page,) = root.iter(f"{ALTO}Page")
    words = []
    for word in page.iter(f"{ALTO}String"):
        left, top, width, height = (int(word.get(k)) for k in ("HPOS", "VPOS", "WIDTH", "HEIGHT"))
        words.append((word.get("CONTENT"), (left, top, left + width, top + height)))
    return (int(page.get("WIDTH")), int(page.get("HEIGHT"))), words


def hocr_words(path: Path) -> tuple[tuple[int, int], list[tuple[str, tuple[int, ...]]]]:
    root = ET.parse(path).getroot()
    assert root.tag == f"{XHTML}html"
    (page,) = (div for div in root.iter(f"{XHTML}div") if div.get("class") == "ocr_page")

    def box(element: ET.Element) -> tuple[int, ...]:
        (bbox,) = (part for part in element.get("title").split(";") if "bbox" in part)
        return tuple(int(n) for n in bbox.split()[1:])

    words = [("".join(span.itertext()), box(span)) for span in page.iter(f"{XHTML}span")
             if span.get("class") == "ocrx_word"]
    return box(page)[2:], words


def test_alto_and_hocr_hold_the_text_layers_words_the_same_from_both_fronts(client, pages,
                                                                          tmp_path):
    src = make_source(tmp_path / "src", pages)
    (src / "b" / "cut.qrb").unlink()
    sides = {}
    for front in FRONTS:
        sides[front] = tmp_path / front
        run = convert(front, client, [src], sides[front] / "out", "--format", "pdf", "--ocr", "eng",
                      "--alto", str(sides[front] / "alto"), "--hocr", str(sides[front] / "hocr"))
        assert run.status == 0, run.err
    # The same bytes from both fronts, their trees mirroring the sources'.
    for folder in ("alto", "hocr"):
        made = {front: {p.relative_to(sides[front] / folder).as_posix(): p.read_bytes()
                        for p in (sides[front] / folder).rglob("*") if p.is_file()}
                for front in FRONTS}
        assert sorted(made["qrbtool"]) == [f"{name}.{'xml' if folder == 'alto' else 'hocr'}"
                                           for name in ("a/page", "b/page", "b/rose")]
        assert made["qrbtool"] == made["archive"], folder
    side = sides["qrbtool"]
    for name, page in (("a/page", "tasn1-01"), ("b/page", "tasn1-02"), ("b/rose", "rose-dither")):
        height, width = read_page(page).shape
        found = text_layer_words(side / "out" / f"{name}.pdf")
        for read, path in ((alto_words, side / "alto" / f"{name}.xml"),
                           (hocr_words, side / "hocr" / f"{name}.hocr")):
            size, words = read(path)
            assert size == (width, height), path
            assert [text for text, _ in words] == found, path
            for text, (left, top, right, bottom) in words:
                assert 0 <= left < right <= width and 0 <= top < bottom <= height, (path, text)
            # The picture has no words; the text pages many.
            assert (len(words) == 0) == (page == "rose-dither"), (path, len(words))


@pytest.mark.parametrize("front", FRONTS)
def test_an_input_is_never_its_own_output(client, pages, tmp_path, front):
    src = tmp_path / "src"
    src.mkdir()
    (src / "a.pbm").write_bytes(pages["tasn1-01"])  # a QRB file named as its PBM would be
    run = convert(front, client, [src], src, "--format", "pbm")
    assert run.status == 2 and "would destroy the input" in run.err, run.err
    assert (src / "a.pbm").read_bytes() == pages["tasn1-01"]
