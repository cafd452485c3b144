// Decodes and draws QRB pages off the page's thread with the qrb package (its init, info,
// decode, decodeBits and render come first in the same worker script). The worker keeps the files'
// bytes and a few decoded pages packed one bit per pixel; the page keeps neither.
//
// Requests (one at a time), each { id, job, ... }:
//   ready                                     → {} once the module is ready
//   open   { bytes: ArrayBuffer, thumbSize, keep (its view comes next) }
//                                             → { info, outcome, thumb?: ImageData }
//   view   { width, height, turn, mirror }    → { outcome, decodeMs, image?: ImageData }
//   png    { turn, mirror }                   → { png?: Blob }
// Every reply is { id, job, ... } or { id, job, failure: message } when the module failed.
// `info` is null for a file that is not QRB; `outcome` is { status, text, rowsDecoded,
// rowsDelivered, rowsExpected }, its status one of Status or 'refused' (by the viewer's limits).

/* global init, info, decode, decodeBits, render, Status, NotQrbError, DamagedError */

// Larger pages are refused: at 100 % the canvas holds the page's RGBA pixels, 4 bytes each.
const kMaxPixels = 64 * 1024 * 1024;
const kMaxSide = 32767;  // the largest canvas side browsers draw
const kCacheBytes = 96 * 1024 * 1024;  // decoded pages kept, packed

const files = new Map();  // id → { bytes: Uint8Array, info }
const decoded = new Map();  // id → { bits, outcome, decodeMs }, oldest first

function refusal(text) {
  return { status: 'refused', text };
}

// Why a page cannot be shown, or null.
function whyNot(header) {
  const { width, height } = header;
  if (width === 0 || height === 0) {
    return refusal(`empty image (${width} × ${height})`);
  }
  if (width * height > kMaxPixels) {
    return refusal(`more than ${kMaxPixels / (1024 * 1024)} million pixels (${width} × ${height})`);
  }
  if (width > kMaxSide || height > kMaxSide) {
    const side = kMaxSide.toLocaleString('en');
    return refusal(`a side over ${side} pixels, the largest a canvas holds (${width} × ${height})`);
  }
  return null;
}

function describe(bytes) {
  try {
    return { info: info(bytes), outcome: null };
  } catch (error) {
    if (error instanceof NotQrbError) {
      return { info: null, outcome: { status: error.status, text: error.message.replace(/^qrb: /, '') } };
    }
    throw error;
  }
}

function damage(error) {
  return { status: error.status, text: error.message.replace(/^qrb: /, ''),
    rowsDecoded: error.rowsDecoded, rowsDelivered: error.rowsDelivered, rowsExpected: error.rowsExpected };
}

// The page's packed rows, from the cache or decoded now; the cache keeps the newest pages
// within its budget.
function pageOf(id) {
  const cached = decoded.get(id);
  if (cached) {
    decoded.delete(id);
    decoded.set(id, cached);
    return cached;
  }
  const file = files.get(id);
  const started = performance.now();
  let bits;
  let outcome;
  try {
    bits = decodeBits(file.bytes);
    outcome = { status: Status.OK, text: bits.outcomeText, suspect: bits.suspect };
  } catch (error) {
    if (!(error instanceof DamagedError)) {
      throw error;
    }
    bits = error.result;
    outcome = damage(error);
  }
  const page = { bits, outcome, decodeMs: performance.now() - started };
  decoded.set(id, page);
  let total = 0;
  for (const [key, each] of [...decoded].reverse()) {
    total += each.bits.data.length;
    if (total > kCacheBytes && key !== id) {
      decoded.delete(key);
    }
  }
  return page;
}

function thumbBox(header, size) {
  const scale = Math.min(1, size / Math.max(header.width, header.height));
  return {
    width: Math.max(1, Math.round(header.width * scale)),
    height: Math.max(1, Math.round(header.height * scale)),
  };
}

// Straight from the file: the page's rows never leave the module's memory.
function thumbnailOf(bytes, header, size) {
  try {
    return { thumb: decode(bytes, thumbBox(header, size)), outcome: { status: Status.OK, text: 'done' } };
  } catch (error) {
    if (error instanceof DamagedError) {
      return { thumb: error.result, outcome: damage(error) };
    }
    throw error;
  }
}

function openJob(request) {
  const bytes = new Uint8Array(request.bytes);
  const described = describe(bytes);
  files.set(request.id, { bytes, info: described.info });
  if (!described.info) {
    return described;
  }
  const refused = whyNot(described.info);
  if (refused) {
    return { info: described.info, outcome: refused };
  }
  if (request.keep) {
    const page = pageOf(request.id);
    const thumb = render(page.bits, thumbBox(page.bits, request.thumbSize));
    return { info: described.info, outcome: page.outcome, thumb };
  }
  return { info: described.info, ...thumbnailOf(bytes, described.info, request.thumbSize) };
}

function viewJob(request) {
  const file = files.get(request.id);
  const refused = file.info ? whyNot(file.info) : describe(file.bytes).outcome;
  if (refused) {
    return { outcome: refused };
  }
  const page = pageOf(request.id);
  const image = render(page.bits, { width: request.width, height: request.height, turn: request.turn,
    mirror: request.mirror });
  return { outcome: page.outcome, decodeMs: page.decodeMs, image };
}

async function pngJob(request) {
  const { image } = viewJob({ ...request, width: undefined, height: undefined });
  if (!image) {
    return {};
  }
  const canvas = new OffscreenCanvas(image.width, image.height);
  canvas.getContext('2d').putImageData(image, 0, 0);
  return { png: await canvas.convertToBlob({ type: 'image/png' }) };
}

const jobs = {
  ready: () => ({}),
  open: openJob,
  view: viewJob,
  png: pngJob,
};

self.onmessage = async (event) => {
  const request = event.data;
  try {
    await init();
    const reply = await jobs[request.job](request);
    const transfer = [reply.image, reply.thumb].filter(Boolean).map((image) => image.data.buffer);
    self.postMessage({ id: request.id, job: request.job, ...reply }, transfer);
  } catch (error) {
    // A module that failed is started afresh by the next job's init().
    self.postMessage({ id: request.id, job: request.job, failure: String(error?.message ?? error) });
  }
};
