#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora under fuzz/corpus/ from the conformance cases
(and, for the round trip, from the sample images), in the input layout each target reads.

Run it from anywhere; it rewrites fuzz/corpus/<target>/ for the targets it knows. The
seeds are committed: run.sh does not need Python.
"""

import hashlib
import pathlib
import shlex
import struct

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
    params = struct.pack("<HHBBHBBBBHH", width, height_field(height), mode, arg, info_height, refuse, chunk,
                         0, 0, 0, 0)
    return params + data


def write(target, seeds):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    for seed in seeds:
        (folder / hashlib.sha1(seed).hexdigest()).write_bytes(seed)
    print(f"{target}: {len(seeds)} seeds")


def main():
    decode, recognise = set(), set()
    for line in (CONFORMANCE / "manifest.tsv").read_text().splitlines():
        fields = line.split("\t")
        data = (CONFORMANCE / fields[1]).read_bytes()
        opts = options(fields[2])
        recognise.add(bytes([0, 0xA5, 0]) + data[:48])
        if len(data) <= MAX_SEED_BYTES and "--info-only" not in opts:
            decode.add(decode_seed(data, opts))
    write("decode_fuzz", sorted(decode))
    write("recognise_fuzz", sorted(recognise))


if __name__ == "__main__":
    main()
