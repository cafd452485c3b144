// The package's describe and decode against the library's pixels: every sample (its PNG)
// and the conformance cases with an expected image; the C API's outcomes as errors.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { firstDifferentRow, loadPackage, readPbm, readPng, samples, sourceDir, testdata } from './support.mjs';

const qrb = await loadPackage();
const sampleFiles = readdirSync(samples).filter((name) => name.endsWith('.qrb')).sort();

test('every sample decodes upright to the pixels of its PNG, as bits and as RGBA', () => {
  assert.ok(sampleFiles.length > 0);
  for (const name of sampleFiles) {
    const file = readFileSync(join(samples, name));
    const expected = readPng(join(samples, name.replace(/\.qrb$/, '.png')));
    const bits = qrb.decodeBits(file);
    assert.deepEqual([bits.width, bits.height, bits.stride], [expected.width, expected.height, expected.stride], name);
    assert.equal(firstDifferentRow(bits, expected), -1, `${name}: rows differ`);

    const image = qrb.decode(file.buffer.slice(file.byteOffset, file.byteOffset + file.length));
    assert.deepEqual([image.width, image.height], [bits.width, bits.height]);
    let wrong = 0;
    for (let y = 0; y < image.height; y += 3) {
      for (let x = 0; x < image.width; ++x) {
        const black = (bits.data[y * bits.stride + (x >> 3)] >> (7 - (x & 7))) & 1;
        const i = (y * image.width + x) * 4;
        const [r, g, , a] = image.data.subarray(i, i + 4);
        wrong += r !== (black ? 0 : 255) || g !== r || a !== 255;
      }
    }
    assert.equal(wrong, 0, `${name}: RGBA differs from the bits`);
  }
});

test('the conformance images decode in coded order to the expected PBM', () => {
  const root = join(testdata, 'conformance');
  const disputed = new Set(readFileSync(join(testdata, 'disputed-cases.txt'), 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#')).map((line) => line.split('\t')[0]));
  const cases = readFileSync(join(root, 'manifest.tsv'), 'utf8').trim().split('\n').map((line) => line.split('\t'))
    .filter(([name, , , , image]) => image && !disputed.has(name));
  assert.ok(cases.length > 200);
  for (const [name, input, , , image] of cases) {
    const file = readFileSync(join(root, input));
    let bits;
    try {
      bits = qrb.decodeBits(file, { codedOrder: true });
    } catch (error) {
      assert.ok(error instanceof qrb.DamagedError && error.statusName === 'TRUNCATED', `${name}: ${error.message}`);
      bits = error.result;
    }
    const expected = readPbm(join(root, image));
    assert.deepEqual([bits.width, bits.height], [expected.width, expected.height], name);
    assert.equal(firstDifferentRow(bits, expected), -1, `${name}: rows differ`);
  }
});

test('the header as the C API reads it', () => {
  const file = readFileSync(join(samples, sampleFiles[0]));
  const header = qrb.info(file);
  assert.equal(header.fileBytes, file.length);
  assert.equal(header.codedBytes, file.length - 24);
  assert.equal(header.bitsPerPixel, ((file.length - 24) * 8) / (header.width * header.height));
  assert.ok([1, 4].includes(header.orientation));
  assert.match(header.orientationText, /^stored (top-down|bottom-up)$/);
  assert.match(qrb.version(), /^\d+\.\d+\.\d+/);
});

test('damaged, foreign and empty files: the C API outcome as an error', () => {
  const whole = readFileSync(join(samples, sampleFiles[0]));
  const cut = whole.subarray(0, 24 + Math.floor((whole.length - 24) / 3));
  assert.throws(() => qrb.decodeBits(cut, { codedOrder: true }), (error) => {
    assert.ok(error instanceof qrb.DamagedError && error instanceof qrb.QrbError && error instanceof Error);
    assert.equal(error.status, qrb.Status.TRUNCATED);
    assert.ok(error.rowsDecoded > 0 && error.rowsDecoded < error.rowsExpected);
    assert.equal(error.result.height, error.rowsExpected);
    // The rows recovered are the whole file's; the rest are white.
    const full = qrb.decodeBits(whole, { codedOrder: true });
    const kept = (error.rowsDecoded - 1) * full.stride;
    assert.deepEqual(error.result.data.subarray(0, kept), full.data.subarray(0, kept));
    assert.ok(error.result.data.subarray(error.rowsDelivered * full.stride).every((byte) => byte === 0));
    return true;
  });
  assert.throws(() => qrb.decode(cut), (error) => error instanceof qrb.DamagedError && error.result.data.length > 0);

  const png = Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), Buffer.alloc(100)]);
  for (const [what, bytes, status] of [
    ['not QRB', png, 'NOT_QRB'],
    ['too short', whole.subarray(0, 10), 'HEADER_INCOMPLETE'],
    ['nothing', new Uint8Array(0), 'HEADER_INCOMPLETE'],
  ]) {
    for (const call of [qrb.info, qrb.decodeBits, qrb.decode]) {
      const words = status === 'NOT_QRB' ? 'qrb: not a QRB file' : `qrb: ${bytes.length} bytes, shorter than a QRB header`;
      const refused = (error) => error instanceof qrb.NotQrbError && error.statusName === status && error.message === words;
      assert.throws(() => call(bytes), refused, what);
    }
  }
  assert.throws(() => qrb.info('text'), TypeError);

  // Width 0 at byte 16: a QRB header of an empty image.
  const empty = Buffer.from(whole.subarray(0, 24));
  empty.writeUInt16LE(0, 16);
  assert.equal(qrb.info(empty).width, 0);
  assert.throws(() => qrb.decode(empty), /empty image/);
});

test('huge headers are refused before any pixel memory; a page with data left over is suspect', () => {
  const whole = readFileSync(join(samples, 'tasn1-01-mw0.qrb'));
  const claiming = (width, height) => {
    const header = Buffer.from(whole.subarray(0, 224));
    header.writeUInt16LE(width, 16);
    header.writeUInt16LE(height, 18);
    return header;
  };
  const tooLarge = (error) => error instanceof qrb.QrbError && error.statusName === 'TOO_LARGE';
  for (const call of [qrb.decode, qrb.decodeBits]) {
    assert.throws(() => call(claiming(65535, 65535)), tooLarge);
    assert.throws(() => call(claiming(32768, 32769)), tooLarge);
  }
  // Within the pixel limit, but past one RGBA image: refused before the page is decoded.
  assert.throws(() => qrb.decode(claiming(20000, 20000)), RangeError);

  assert.equal(qrb.decodeBits(whole).suspect, false);
  const longer = Buffer.concat([whole, Buffer.alloc(64, 0xa5)]);
  assert.equal(qrb.decodeBits(longer).suspect, true);
});

test('the status list is the one of qrb.h', () => {
  const header = readFileSync(join(sourceDir, 'include', 'qrb', 'qrb.h'), 'utf8');
  const body = header.match(/typedef enum qrb_status \{([^}]*)\}/)[1];
  const declared = Object.fromEntries([...body.matchAll(/QRB_(\w+) = (\d+)/g)]
    .map(([, name, code]) => [name, Number(code)]));
  assert.deepEqual({ ...qrb.Status }, declared);
  assert.equal(qrb.statusName(7), 'BUFFER_TOO_SMALL');
  assert.equal(qrb.statusName(99), 'UNKNOWN');
});
