#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora under fuzz/corpus/ from the conformance cases
(and, for the round trip, from the sample images), in the input layout each target reads.

Run it from anywhere; it rewrites fuzz/corpus/<target>/ for the targets it knows, keeping
the files named regression-* (inputs that once found a fault). The seeds are committed:
run.sh does not need Python.
"""

import hashlib
import pathlib
import shlex
import shutil
import struct
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
CONFORMANCE = ROOT / "testdata" / "conformance"
CORPUS = ROOT / "fuzz" / "corpus"

MAX_SEED_BYTES = 40 * 1024  # larger files slow every execution that starts from them
MAX_WIDTH = 8192
MAX_HEIGHT = 1024


def padded(width):
    return ((width + 31) >> 3) & ~3


def height_field(height):
    if height < 0:
        return 0x8000 | (-height & 7)
    return min(height, MAX_HEIGHT)


def bytes_per_line_fields(width, bytes_per_line):
    minimal = (width + 7) // 8
    if bytes_per_line is None or bytes_per_line == padded(width):
        return 0, 0
    if bytes_per_line == minimal:
        return 1, 0
    if bytes_per_line < minimal and bytes_per_line < 256:
        return 2, bytes_per_line
    if padded(width) < bytes_per_line <= padded(width) + 255:
        return 3, bytes_per_line - padded(width)
    return 0, 0


def options(text):
    words = shlex.split(text)
    found = {}
    i = 0
    while i < len(words):
        word = words[i]
        if word in ("--force-load", "--info-only"):
            found[word] = True
            i += 1
        else:
            found[word] = words[i + 1]
            i += 2
    return found


def decode_seed(data, opts):
    header = data[:24].ljust(24, b"\0")
    width, height = struct.unpack_from("<HH", header, 16)
    width = int(opts.get("--desc-width", width)) % (MAX_WIDTH + 1)
    height = int(opts.get("--desc-height", height))
    info_height = int(opts.get("--info-height", struct.unpack_from("<H", header, 18)[0])) & 0xFFFF
    bpl = opts.get("--bytes-per-line")
    mode, arg = bytes_per_line_fields(width, int(bpl) if bpl is not None else None)
    refuse = int(opts.get("--fail-alloc", 0)) % 32
    chunk = min(int(opts.get("--read-chunk", 0)), 255)
    cut = max(len(data) - 24, 0) // 2  # the further load keeps half the coded data
    params = struct.pack("<HHBBHBBBBHH", width, height_field(height), mode, arg, info_height, refuse, chunk,
                         0, 0, 0, cut & 0xFFFF)
    return params + data


def read_pbm(data):
    """Width, height and raster of a P4 file with a plain header (no comments)."""
    fields = data.split(maxsplit=3)
    width, height = int(fields[1]), int(fields[2])
    stride = (width + 7) // 8
    return width, height, data[len(data) - stride * height:]


def crop(width, height, raster, max_width, max_height):
    """The top-left part of a P4 raster."""
    stride = (width + 7) // 8
    new_width = min(width, max_width)
    new_stride = (new_width + 7) // 8
    new_height = min(height, max_height)
    rows = b"".join(raster[y * stride:y * stride + new_stride] for y in range(new_height))
    return new_width, new_height, rows


# (options byte, ModeWord) pairs the round-trip seeds take in turn: lossless with and
# without flag bits, wide runs, every pair synthesised, the plain mode choice.
ROUND_TRIP_OPTIONS = [(0x01, 2), (0x05, 1), (0x09, 2), (0x20, 0), (0x13, 0x0102), (0x02, 0)]


def round_trip_seeds(pbms):
    seeds = []
    for i, data in enumerate(pbms):
        width, height, raster = read_pbm(data)
        width, height, rows = crop(width, height, raster, 1024, 64)
        options, mode_word = ROUND_TRIP_OPTIONS[i % len(ROUND_TRIP_OPTIONS)]
        seeds.append(struct.pack("<HHBHB", width - 1, height - 1, options, mode_word, 0) + rows)
    # Long runs from few bytes: around the narrow limit of 4,095 and past the wide one.
    seeds.append(struct.pack("<HHBHB", 4999, 5, 0x41, 2, 2) + bytes([239, 3, 0xEF, 0xF0, 0xF0]))
    seeds.append(struct.pack("<HHBHB", 40000, 1, 0x41, 0, 2) + bytes([0xF8, 0x10, 0xF9]))
    # Rows that change little from the row above.
    seeds.append(struct.pack("<HHBHB", 1023, 63, 0x01, 2, 3) +
                 bytes([10, 0, 200, 0, 0xFF, 0xFF, 11, 0, 0xFF, 0xFF, 0xFF, 0xFF, 100, 1, 0xFF, 0xFF]))
    return seeds


def netpbm(command, data):
    return subprocess.run(command, input=data, stdout=subprocess.PIPE, check=True,
                          stderr=subprocess.DEVNULL).stdout


def image_reader_seeds(pbms):
    """PBM, PNG and TIFF files made from the conformance images with netpbm, behind the
    byte that picks the reader (0 PBM, 1 PNG, 2 TIFF)."""
    seeds = []
    if not shutil.which("pnmtopng") or not shutil.which("pnmtotiff"):
        raise SystemExit("image reader seeds need netpbm (pnmtopng, pnmtotiff, pgmramp)")
    grey = netpbm(["pgmramp", "-lr", "40", "12"], b"")
    colour = netpbm(["ppmpat", "-g2", "-randomseed=1", "24", "10"], b"")
    tiff_options = [["-g4"], ["-g3"], ["-packbits"], ["-lzw"], ["-none"], ["-minisblack"], ["-rowsperstrip", "1"]]
    for i, data in enumerate(pbms):
        width, height, raster = read_pbm(data)
        width, height, rows = crop(width, height, raster, 512, 16)
        pbm = f"P4\n{width} {height}\n".encode() + rows
        seeds.append(b"\0" + pbm)
        if i % 4 == 0:
            seeds.append(b"\0" + netpbm(["pnmtoplainpnm"], pbm))
        seeds.append(b"\1" + netpbm(["pnmtopng"] + (["-interlace"] if i % 3 == 0 else []), pbm))
        seeds.append(b"\2" + netpbm(["pnmtotiff"] + tiff_options[i % len(tiff_options)], pbm))
    for image in (grey, colour):
        seeds.append(b"\1" + netpbm(["pnmtopng"], image))
        seeds.append(b"\2" + netpbm(["pnmtotiff"], image))
    seeds.append(b"\1" + netpbm(["pnmtopng", "-interlace"], colour))
    return seeds


def write(target, seeds):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        if not old.name.startswith("regression-"):  # findings stay
            old.unlink()
    for seed in seeds:
        (folder / hashlib.sha1(seed).hexdigest()).write_bytes(seed)
    print(f"{target}: {len(seeds)} seeds")


def main():
    decode, recognise, api = set(), set(), set()
    for line in (CONFORMANCE / "manifest.tsv").read_text().splitlines():
        fields = line.split("\t")
        data = (CONFORMANCE / fields[1]).read_bytes()
        opts = options(fields[2])
        recognise.add(bytes([0, 0xA5, 0]) + data[:48])
        if len(data) <= MAX_SEED_BYTES and "--info-only" not in opts:
            decode.add(decode_seed(data, opts))
        if len(data) <= MAX_SEED_BYTES:
            api.add(data)
    write("decode_fuzz", sorted(decode))
    write("recognise_fuzz", sorted(recognise))
    write("api_decode_fuzz", sorted(api))
    # Every fourth file, in pieces of 4,081 bytes (most of them whole), of one byte, of 257
    # and of 3,201 bytes.
    pieces = (255, 0, 16, 200)
    write("pixbuf_loader_fuzz", [bytes([pieces[i % 4]]) + data for i, data in enumerate(sorted(api)) if i % 4 == 0])
    # The shrink on load: a factor (1, 2, 3, 17), then the file; every fourth file again.
    factors = (0, 1, 2, 16)
    write("area_shrink_fuzz", [bytes([factors[i % 4]]) + data for i, data in enumerate(sorted(api)) if i % 4 == 1])
    # The WIC page: a rectangle choice, then the file; a sample of the files is enough.
    write("wic_page_fuzz", [bytes([3, 5, 0x40, 0x93]) + seed for seed in sorted(api)[::6]])

    small = sorted(p for p in (CONFORMANCE / "expected").glob("*.pbm") if p.stat().st_size <= 64 * 1024)
    # Every small synthetic image, and a few pages.
    pbms = [p.read_bytes() for p in small if not p.name.startswith("page-")]
    pbms += [p.read_bytes() for p in small if p.name.startswith("page-")][:6]
    write("roundtrip_fuzz", round_trip_seeds(pbms))
    # The same bitmaps for the JBIG2 encoder, a sample of them.
    write("jbig2_fuzz", round_trip_seeds(pbms)[::3])
    write("image_readers_fuzz", image_reader_seeds(pbms[::3]))


if __name__ == "__main__":
    main()
