// render(): area averaging below the page's size against a mean computed here, sharp pixels
// at the page's size, quarter turns and mirror, and the sizes it refuses.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { loadPackage, samples } from './support.mjs';

const qrb = await loadPackage();

const pixel = (bits, x, y) => (bits.data[y * bits.stride + (x >> 3)] >> (7 - (x & 7))) & 1;

// The exact mean of the page pixels each output pixel covers, as a grey level.
function areaMean(bits, width, height) {
  const grey = new Float64Array(width * height);
  const [sx, sy] = [bits.width / width, bits.height / height];
  for (let j = 0; j < height; ++j) {
    for (let i = 0; i < width; ++i) {
      let black = 0;
      for (let y = Math.floor(j * sy); y < Math.ceil((j + 1) * sy); ++y) {
        const wy = Math.min(y + 1, (j + 1) * sy) - Math.max(y, j * sy);
        for (let x = Math.floor(i * sx); x < Math.ceil((i + 1) * sx); ++x) {
          const wx = Math.min(x + 1, (i + 1) * sx) - Math.max(x, i * sx);
          black += pixel(bits, x, y) * wx * wy;
        }
      }
      grey[j * width + i] = 255 * (1 - black / (sx * sy));
    }
  }
  return grey;
}

function largestError(image, grey) {
  let worst = 0;
  for (let i = 0; i < grey.length; ++i) {
    const [r, g, b, a] = image.data.subarray(i * 4, i * 4 + 4);
    assert.ok(r === g && g === b && a === 255);
    worst = Math.max(worst, Math.abs(r - grey[i]));
  }
  return worst;
}

test('below the page size each pixel is the mean of what it covers, within one grey level', () => {
  const bits = qrb.decodeBits(readFileSync(join(samples, 'rose-dither-mw0-black0.qrb')));
  for (const [width, height] of [
    [bits.width / 4, bits.height / 4],  // 25 %: blocks of 4 × 4
    [Math.round(bits.width * 0.37), Math.round(bits.height * 0.37)],  // fractional coverage
    [7, 5],
    [1, 1],
  ]) {
    const image = qrb.render(bits, { width, height });
    assert.deepEqual([image.width, image.height], [width, height]);
    assert.ok(largestError(image, areaMean(bits, width, height)) <= 1, `${width} × ${height}`);
  }
});

test('at the page size the pixels are black and white; turns and mirror move them', () => {
  // 3 × 2:  X . .
  //         X X .
  const bits = { width: 3, height: 2, stride: 1, data: new Uint8Array([0b10000000, 0b11000000]) };
  const shown = (options) => {
    const image = qrb.render(bits, options);
    const rows = [];
    for (let y = 0; y < image.height; ++y) {
      let row = '';
      for (let x = 0; x < image.width; ++x) {
        row += image.data[(y * image.width + x) * 4] === 0 ? 'X' : '.';
      }
      rows.push(row);
    }
    return rows.join('/');
  };
  for (const [options, expected] of [
    [{}, 'X../XX.'],
    [{ turn: 1 }, 'XX/X./..'],
    [{ turn: 2 }, '.XX/..X'],
    [{ turn: 3 }, '../.X/XX'],
    [{ turn: -1 }, '../.X/XX'],
    [{ mirror: true }, '..X/.XX'],
    [{ turn: 1, mirror: true }, 'XX/.X/..'],
  ]) {
    assert.equal(shown(options), expected, JSON.stringify(options));
  }
});

test('sizes larger than the page or empty are refused', () => {
  const bits = { width: 8, height: 4, stride: 1, data: new Uint8Array(4) };
  for (const options of [{ width: 9, height: 4 }, { width: 8, height: 0 }, { width: 8, height: 8, turn: 0 },
    { width: 2.5, height: 1 }, { width: 8, height: 4, turn: 1 }]) {
    assert.throws(() => qrb.render(bits, options), RangeError, JSON.stringify(options));
  }
  assert.equal(qrb.render(bits, { width: 4, height: 8, turn: 1 }).width, 4);
});
