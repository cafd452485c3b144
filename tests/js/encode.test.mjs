// Encoding through the package: bits and ImageData round trip in every orientation and
// polarity, the library's own bytes for a sample, the C API's refusals as errors; init.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { firstDifferentRow, loadPackage, packageDir, samples } from './support.mjs';

const qrb = await loadPackage();

// No two rows alike, and a width that is not a whole number of bytes.
function pattern(width, height) {
  const stride = (width + 7) >> 3;
  const data = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if ((x * 3 + y * y * 5 + x * y) % 7 < 3) {
        data[y * stride + (x >> 3)] |= 0x80 >> (x & 7);
      }
    }
  }
  return { width, height, stride, data };
}

test('bits round trip in each orientation and polarity; the header says which', () => {
  const bits = pattern(37, 11);
  for (const orientation of [1, 4]) {
    for (const oneIsBlack of [true, false]) {
      const file = qrb.encode(bits, { orientation, oneIsBlack });
      assert.ok(file instanceof Uint8Array);
      const header = qrb.info(file);
      assert.deepEqual([header.orientation, header.oneIsBlack], [orientation, oneIsBlack]);
      assert.equal(firstDifferentRow(qrb.decodeBits(file), bits), -1, `orientation ${orientation}, ${oneIsBlack}`);
    }
  }
});

test('a sample encoded again with its own settings gives its bytes', () => {
  const file = readFileSync(join(samples, 'tasn1-01-mw0.qrb'));
  const header = qrb.info(file);
  const again = qrb.encode(qrb.decodeBits(file), { orientation: header.orientation, oneIsBlack: header.oneIsBlack });
  assert.deepEqual(Buffer.from(again), file);
});

test('an ImageData is black below half luminance, transparent pixels white', () => {
  const [width, height] = [3, 2];
  const rgba = new Uint8ClampedArray([
    0, 0, 0, 255, /**/ 255, 255, 255, 255, /**/ 100, 100, 100, 255,
    200, 200, 200, 255, /**/ 0, 0, 0, 0, /**/ 10, 20, 250, 255,
  ]);
  const bits = qrb.decodeBits(qrb.encode({ width, height, data: rgba }));
  assert.deepEqual([...bits.data], [0b10100000, 0b00100000]);
});

test('what the C API refuses', () => {
  const bits = pattern(16, 4);
  for (const [what, image, options, status] of [
    ['no width', { ...bits, width: 0 }, {}, 'BAD_SIZE'],
    ['too wide', { width: 70000, height: 1, stride: 8750, data: new Uint8Array(8750) }, {}, 'BAD_SIZE'],
    ['orientation 2', bits, { orientation: 2 }, 'BAD_OPTIONS'],
    ['a stride too small', { ...bits, stride: 1 }, {}, 'BAD_ARGUMENT'],
  ]) {
    const refused = (error) => error instanceof qrb.QrbError && error.statusName === status;
    assert.throws(() => qrb.encode(image, options), refused, what);
  }
});

test('data shorter than its size says, and sizes that are not whole numbers, are refused before the module reads them', () => {
  const bits = pattern(16, 4);
  for (const [what, call, kind] of [
    ['packed rows past the data', () => qrb.encode({ width: 2540, height: 3288, stride: 318, data: new Uint8Array(1) }), RangeError],
    ['one row short', () => qrb.encode({ ...bits, data: bits.data.subarray(0, bits.data.length - 1) }), RangeError],
    ['RGBA past the data', () => qrb.encode({ width: 4, height: 4, data: new Uint8ClampedArray(63) }), RangeError],
    ['a negative width', () => qrb.encode({ ...bits, width: -5 }), RangeError],
    ['a fractional height', () => qrb.encode({ ...bits, height: 1.5 }), RangeError],
    ['a width as text', () => qrb.encode({ ...bits, width: '16' }), TypeError],
    ['render past the data', () => qrb.render({ width: 64, height: 64, stride: 8, data: new Uint8Array(8) }), RangeError],
  ]) {
    assert.throws(call, (error) => error instanceof kind && /^qrb: /.test(error.message) && !/\d{3,}$/.test(error.message), what);
  }
});

test('init takes the module compiled or as bytes, and again gives the same version', async () => {
  const first = await qrb.init();
  assert.equal(await Promise.all([qrb.init(), qrb.init()]).then(([a, b]) => a === b && a), first);
  const { wasmBase64 } = await import(pathToFileURL(join(packageDir, 'wasm.js')).href);
  const bytes = Buffer.from(wasmBase64, 'base64');
  assert.equal(await qrb.init(bytes), first);
  assert.equal(await qrb.init(await WebAssembly.compile(bytes)), first);
  assert.equal(qrb.version(), first);
});

test('the type declarations name exactly what the module exports', () => {
  const declarations = readFileSync(join(packageDir, 'index.d.ts'), 'utf8');
  const declared = [...declarations.matchAll(/^export declare (?:function|const|class) (\w+)/gm)]
    .map(([, name]) => name);
  assert.deepEqual(declared.sort(), Object.keys(qrb).sort());
});
