"""Writes pages like those of testdata/pages into a folder, as gzip PBM, for the decode
benchmark: text pages at 300 dpi (US letter, 2550 x 3300) set in DejaVu fonts, and
pictures dithered to one bit, both ordered (a Bayer matrix) and by error diffusion.

    /usr/bin/python3 bench/decode/make_pages.py OUT-FOLDER
    build/bench/decode/qrb_decode_bench OUT-FOLDER --rounds=300

Needs Debian's python3-pil and fonts-dejavu-core. The pages are the same on every run.
"""

import gzip
import math
import random
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONTS = Path("/usr/share/fonts/truetype/dejavu")
PAGE = (2550, 3300)
MARGIN = 300


def words(rng: random.Random, count: int) -> list[str]:
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    weights = [26 - i for i in range(len(letters))]
    return [
        "".join(rng.choices(letters, weights, k=rng.randint(1, 10)))
        for _ in range(count)
    ]


def text_page(seed: int, body_size: int, columns: int) -> Image.Image:
    """Headings and justified-looking paragraphs in one or two columns."""
    rng = random.Random(seed)
    page = Image.new("1", PAGE, 1)
    draw = ImageDraw.Draw(page)
    serif = ImageFont.truetype(str(FONTS / "DejaVuSerif.ttf"), body_size)
    heading = ImageFont.truetype(str(FONTS / "DejaVuSans-Bold.ttf"), body_size * 2)
    gap = 60
    column_width = (PAGE[0] - 2 * MARGIN - (columns - 1) * gap) // columns
    line_height = body_size * 3 // 2
    for column in range(columns):
        x0 = MARGIN + column * (column_width + gap)
        y = MARGIN
        while y < PAGE[1] - MARGIN - line_height:
            if rng.random() < 0.15:
                y += line_height
                draw.text((x0, y), " ".join(words(rng, 4)).title(), font=heading, fill=0)
                y += 3 * line_height
                continue
            for _ in range(rng.randint(3, 12)):
                line = ""
                for word in words(rng, 30):
                    trial = f"{line} {word}" if line else word
                    if draw.textlength(trial, font=serif) > column_width:
                        break
                    line = trial
                draw.text((x0, y), line, font=serif, fill=0)
                y += line_height
                if y >= PAGE[1] - MARGIN - line_height:
                    break
            y += line_height
    return page


def picture(seed: int, size: tuple[int, int]) -> Image.Image:
    """A grey picture: soft blobs over gradients, with some grain."""
    rng = random.Random(seed)
    width, height = size
    grey = Image.linear_gradient("L").resize(size).rotate(rng.randint(0, 359))
    draw = ImageDraw.Draw(grey)
    for _ in range(40):
        x, y = rng.randrange(width), rng.randrange(height)
        r = rng.randint(width // 30, width // 5)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=rng.randint(0, 255))
    grey = grey.filter(ImageFilter.GaussianBlur(width / 80))
    noise = Image.effect_noise(size, 24).filter(ImageFilter.GaussianBlur(1))
    return Image.blend(grey, noise, 0.15)


def ordered_dither(grey: Image.Image) -> Image.Image:
    bayer = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
    width, height = grey.size
    pixels = grey.load()
    out = Image.new("1", grey.size, 1)
    dots = out.load()
    for y in range(height):
        row = bayer[y % 4]
        for x in range(width):
            dots[x, y] = 1 if pixels[x, y] * 16 > (row[x % 4] + 0.5) * 255 else 0
    return out


def write_pbm(image: Image.Image, path: Path) -> None:
    """Plain binary PBM, 1 = black."""
    width, height = image.size
    rows = bytes(b ^ 0xFF for b in image.convert("1").tobytes())
    data = f"P4\n{width} {height}\n".encode() + rows
    path.write_bytes(gzip.compress(data, mtime=0))


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write_pbm(text_page(1, 42, 1), out / "text-10pt.pbm.gz")
    write_pbm(text_page(2, 50, 1), out / "text-12pt.pbm.gz")
    write_pbm(text_page(3, 38, 2), out / "text-9pt-2col.pbm.gz")
    write_pbm(ordered_dither(picture(4, (560, 368))), out / "picture-ordered.pbm.gz")
    write_pbm(picture(5, (1200, 900)).convert("1"), out / "picture-diffused.pbm.gz")
    big = picture(6, (2550, int(2550 * 0.4)))
    write_pbm(ordered_dither(big), out / "picture-wide-ordered.pbm.gz")
    return 0


if __name__ == "__main__":
    sys.exit(main())
