// What the package's tests share: where things are (set by CTest), the package itself, and
// readers for the reference images (PNG and PBM, both packed with 1 for black).

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { inflateSync } from 'node:zlib';

export function where(variable) {
  const value = process.env[variable];
  if (!value) {
    throw new Error(`${variable} is not set: run the package's tests through ctest (label js)`);
  }
  return value;
}

export const packageDir = where('QRB_PACKAGE_DIR');
export const sourceDir = where('QRB_SOURCE_DIR');
export const testdata = join(sourceDir, 'testdata');
export const samples = join(sourceDir, 'samples');

export async function loadPackage() {
  const qrb = await import(pathToFileURL(join(packageDir, 'index.js')).href);
  await qrb.init();
  return qrb;
}

// A 1-bit greyscale PNG without interlace, as qrbtool writes them; 0 in the file is black.
export function readPng(path) {
  const file = readFileSync(path);
  let width = 0;
  let height = 0;
  const chunks = [];
  for (let at = 8; at < file.length;) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 1 || body[9] !== 0 || body[12] !== 0) {
        throw new Error(`${path}: not a 1-bit greyscale PNG without interlace`);
      }
    } else if (type === 'IDAT') {
      chunks.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = (width + 7) >> 3;
  const data = new Uint8Array(stride * height);
  const previous = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = new Uint8Array(stride);
    for (let i = 0; i < stride; ++i) {
      const left = i > 0 ? row[i - 1] : 0;
      const up = previous[i];
      const corner = i > 0 ? previous[i - 1] : 0;
      const paeth = () => {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        return pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      };
      const predicted = [0, left, up, (left + up) >> 1, paeth()][filter];
      row[i] = (line[i] + predicted) & 0xff;
    }
    previous.set(row);
    data.set(row.map((byte) => ~byte & 0xff), y * stride);
  }
  return { width, height, stride, data: clearPastWidth(data, width, height, stride) };
}

// Raw PBM (P4): 1 is black.
export function readPbm(path) {
  const file = readFileSync(path);
  const head = file.toString('latin1', 0, 64).match(/^P4\s+(?:#.*\s+)*(\d+)\s+(\d+)\s/);
  if (!head) {
    throw new Error(`${path}: not a raw PBM file`);
  }
  const [width, height] = [Number(head[1]), Number(head[2])];
  const stride = (width + 7) >> 3;
  const start = head[0].length;
  return { width, height, stride, data: new Uint8Array(file.subarray(start, start + stride * height)) };
}

function clearPastWidth(data, width, height, stride) {
  if (width % 8 !== 0) {
    const mask = (0xff << (8 - (width % 8))) & 0xff;
    for (let y = 0; y < height; ++y) {
      data[y * stride + stride - 1] &= mask;
    }
  }
  return data;
}

// The first row where two packed images differ, or -1.
export function firstDifferentRow(a, b) {
  for (let y = 0; y < a.height; ++y) {
    const ra = a.data.subarray(y * a.stride, y * a.stride + ((a.width + 7) >> 3));
    const rb = b.data.subarray(y * b.stride, y * b.stride + ((b.width + 7) >> 3));
    if (Buffer.compare(ra, rb) !== 0) {
      return y;
    }
  }
  return -1;
}
