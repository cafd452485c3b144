// Decodes QRB files off the page's thread with libqrb's C API compiled to WebAssembly.
// The module's script (createQrbModule) comes first in the same worker script.
//
// Request:  { id, job: 'page' | 'thumb', bytes: ArrayBuffer, thumbSize (0: none) }
// Reply:    { id, job, info, outcome, decodeMs, image?: ImageBitmap, thumb?: ImageBitmap }
//           or { id, job, failure: message } when the module itself failed.
// `info` is null for a file that is not QRB; `outcome` is { status, text, rowsDecoded,
// rowsDelivered, rowsExpected }.

/* global createQrbModule */
'use strict';

// Larger images are refused: their RGBA pixels alone would take more than 256 MB.
const kMaxPixels = 64 * 1024 * 1024;
const kMaxSide = 32767;  // the largest canvas side browsers draw

const QRB_OK = 0;
const QRB_TRUNCATED = 1;
const QRB_INVALID_DATA = 2;
const QRB_DECODE_BLACK_IS_ONE = 2;

// struct qrb_info and struct qrb_decode_result as wasm32 lays them out.
const kInfoBytes = 56;
const kResultBytes = 16;

let modulePromise = null;

function qrbModule() {
  if (modulePromise === null) {
    modulePromise = createQrbModule();
  }
  return modulePromise;
}

function readInfo(view, at) {
  return {
    width: view.getUint32(at + 4, true),
    height: view.getUint32(at + 8, true),
    orientation: view.getUint32(at + 12, true),
    oneIsBlack: view.getInt32(at + 16, true) !== 0,
    modeWord: view.getUint32(at + 20, true),
    synthesisFlags: view.getInt32(at + 24, true) !== 0,
    narrowRuns: view.getInt32(at + 28, true) !== 0,
    fileBytes: Number(view.getBigUint64(at + 32, true)),
    codedBytes: Number(view.getBigUint64(at + 40, true)),
    bitsPerPixel: view.getFloat64(at + 48, true),
  };
}

// Black-is-one bits, `stride` bytes a row, to opaque RGBA: 1 black, 0 white.
function toRgba(bits, width, height, stride) {
  const pixels = new Uint32Array(width * height);
  const black = 0xff000000;  // little-endian RGBA: A=255, B=G=R=0
  const white = 0xffffffff;
  pixels.fill(white);
  for (let y = 0; y < height; ++y) {
    const row = y * stride;
    const out = y * width;
    for (let x = 0; x < width; x += 8) {
      const byte = bits[row + (x >> 3)];
      if (byte === 0) {
        continue;
      }
      const end = Math.min(8, width - x);
      for (let b = 0; b < end; ++b) {
        if (byte & (0x80 >> b)) {
          pixels[out + x + b] = black;
        }
      }
    }
  }
  return new ImageData(new Uint8ClampedArray(pixels.buffer), width, height);
}

async function thumbnailOf(image, size) {
  const scale = Math.min(1, size / Math.max(image.width, image.height));
  return createImageBitmap(image, {
    resizeWidth: Math.max(1, Math.round(image.width * scale)),
    resizeHeight: Math.max(1, Math.round(image.height * scale)),
    resizeQuality: 'high',
  });
}

function tooLarge(info) {
  return info.width > kMaxSide || info.height > kMaxSide || info.width * info.height > kMaxPixels;
}

async function decodeJob(request) {
  const qrb = await qrbModule();
  const bytes = new Uint8Array(request.bytes);
  const file = qrb._malloc(Math.max(1, bytes.length));
  const scratch = qrb._malloc(kInfoBytes + kResultBytes + 8);
  let pixels = 0;
  try {
    qrb.HEAPU8.set(bytes, file);
    const described = qrb._qrb_describe(file, bytes.length, scratch);
    if (described !== QRB_OK) {
      return { info: null, outcome: { status: described, text: qrb.UTF8ToString(qrb._qrb_status_text(described)) } };
    }
    const info = readInfo(new DataView(qrb.HEAPU8.buffer), scratch);
    info.orientationText = qrb.UTF8ToString(qrb._qrb_orientation_text(info.orientation));
    if (tooLarge(info)) {
      return { info, outcome: { status: -1, text: 'more than 64 million pixels' } };
    }
    const stride = (info.width + 7) >> 3;
    const size = stride * info.height;
    pixels = qrb._malloc(size);
    if (pixels === 0) {
      return { info, outcome: { status: -1, text: 'out of memory' } };
    }
    const result = scratch + kInfoBytes;
    const started = performance.now();
    const status = qrb._qrb_decode(file, bytes.length, pixels, stride, size, QRB_DECODE_BLACK_IS_ONE, result);
    const decodeMs = performance.now() - started;
    const view = new DataView(qrb.HEAPU8.buffer);
    const outcome = {
      status,
      text: qrb.UTF8ToString(qrb._qrb_status_text(status)),
      rowsDecoded: view.getUint32(result + 4, true),
      rowsDelivered: view.getUint32(result + 8, true),
      rowsExpected: view.getUint32(result + 12, true),
    };
    if (status !== QRB_OK && status !== QRB_TRUNCATED && status !== QRB_INVALID_DATA) {
      return { info, outcome, decodeMs };
    }
    const image = toRgba(qrb.HEAPU8.subarray(pixels, pixels + size), info.width, info.height, stride);
    const reply = { info, outcome, decodeMs };
    if (request.thumbSize > 0) {
      reply.thumb = await thumbnailOf(image, request.thumbSize);
    }
    if (request.job === 'page') {
      reply.image = await createImageBitmap(image);
    }
    return reply;
  } finally {
    qrb._free(pixels);
    qrb._free(scratch);
    qrb._free(file);
  }
}

self.onmessage = async (event) => {
  const request = event.data;
  try {
    const reply = await decodeJob(request);
    const transfer = [reply.image, reply.thumb].filter((x) => x !== undefined);
    self.postMessage({ id: request.id, job: request.job, ...reply }, transfer);
  } catch (error) {
    // An aborted module cannot be used again: the next job starts a fresh one.
    modulePromise = null;
    self.postMessage({ id: request.id, job: request.job, failure: String(error && error.message ? error.message : error) });
  }
};
