// QRB files in JavaScript: describe, decode and encode with libqrb compiled to WebAssembly
// (its C API and the glue of js/wasm). The same module runs in browsers, Web Workers and
// Node 18 or later, without a bundler and without fetching anything: the WebAssembly module
// comes with it (wasm.js).
//
//   import { init, decode } from 'qrb';
//   await init();
//   const image = decode(bytes);  // ImageData, upright
//
// Bits are packed one per pixel, 1 for black, the first pixel of a row in the most
// significant bit of its first byte, rows `stride` bytes apart.

import { Status, statusName } from './status.js';
import { wasmBase64 } from './wasm.js';

// ---- errors

class QrbError extends Error {
  constructor(status, message) {
    super(message);
    this.name = 'QrbError';
    this.status = status;
    this.statusName = statusName(status);
  }
}

// The bytes are not a QRB file: too short for a header (HEADER_INCOMPLETE) or another kind
// of file (NOT_QRB).
class NotQrbError extends QrbError {
  constructor(status, message) {
    super(status, message);
    this.name = 'NotQrbError';
  }
}

// The coded data end early (TRUNCATED) or are invalid (INVALID_DATA). `result` holds what
// the call would have returned, the rows recovered in place and the others white.
class DamagedError extends QrbError {
  constructor(status, message, rows, result) {
    super(status, message);
    this.name = 'DamagedError';
    this.rowsDecoded = rows.rowsDecoded;
    this.rowsDelivered = rows.rowsDelivered;
    this.rowsExpected = rows.rowsExpected;
    this.codedBytes = rows.codedBytes;
    this.codedBytesRead = rows.codedBytesRead;
    this.result = result;
  }
}

// ---- the module

let codec = null;        // { exports, memory } once init() has run
let compiled = null;     // the promise of the WebAssembly.Module
let starting = null;     // the promise init() returns while it runs

class ModuleExit extends Error {}

function bytesOfBase64(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) {
    bytes[i] = raw.charCodeAt(i);
  }
  return bytes;
}

function compile(moduleOrBytes) {
  if (moduleOrBytes instanceof WebAssembly.Module) {
    return Promise.resolve(moduleOrBytes);
  }
  const bytes = moduleOrBytes === undefined ? bytesOfBase64(wasmBase64) : moduleOrBytes;
  return WebAssembly.compile(bytes);
}

async function instantiate(module) {
  const imports = {
    env: { emscripten_notify_memory_growth: () => {} },
    wasi_snapshot_preview1: {
      // Only an abort inside the library ends up here.
      proc_exit: (code) => {
        throw new ModuleExit(`the WebAssembly module stopped (exit ${code})`);
      },
    },
  };
  const instance = await WebAssembly.instantiate(module, imports);
  instance.exports._initialize();
  return { exports: instance.exports, memory: instance.exports.memory };
}

// Prepares the module: the one that comes with the package, or the caller's compiled
// WebAssembly.Module or its bytes. Resolves to the library's version. Calling it again does
// nothing more, except after the module failed, when it starts a fresh instance.
function init(moduleOrBytes) {
  if (codec !== null) {
    return Promise.resolve(version());
  }
  if (starting === null) {
    if (compiled === null || moduleOrBytes !== undefined) {
      compiled = compile(moduleOrBytes);
    }
    starting = compiled
      .then(instantiate)
      .then((ready) => {
        codec = ready;
        return version();
      }, (error) => {
        compiled = null;  // the next init() compiles again
        throw error;
      })
      .finally(() => {
        starting = null;
      });
  }
  return starting;
}

function ready() {
  if (codec === null) {
    throw new Error('qrb: call (and await) init() first');
  }
  return codec;
}

// Runs `body` with the module's exports and a way to reach its memory; releases what it
// allocated. A trap inside the module leaves it unusable: it is dropped and the next init()
// starts a fresh one.
function withModule(body) {
  const { exports, memory } = ready();
  const blocks = [];
  const heap = () => new Uint8Array(memory.buffer);
  const alloc = (bytes) => {
    const at = exports.qrbjs_alloc(bytes);
    if (at === 0) {
      throw new QrbError(Status.NO_MEMORY, `qrb: ${text(exports.qrbjs_status_text(Status.NO_MEMORY))}`);
    }
    blocks.push(at);
    return at;
  };
  const text = (at) => {
    const bytes = heap();
    let end = at;
    while (bytes[end] !== 0) {
      ++end;
    }
    return new TextDecoder().decode(bytes.subarray(at, end));
  };
  try {
    return body({ exports, heap, alloc, text });
  } catch (error) {
    if (error instanceof WebAssembly.RuntimeError || error instanceof ModuleExit) {
      codec = null;
      throw new QrbError(Status.INTERNAL_ERROR, `qrb: ${error.message}; call init() again`);
    }
    throw error;
  } finally {
    if (codec !== null) {
      for (const at of blocks) {
        exports.qrbjs_free(at);
      }
    }
  }
}

function bytesOf(buffer) {
  if (buffer instanceof Uint8Array) {
    return buffer;
  }
  if (buffer instanceof ArrayBuffer) {
    return new Uint8Array(buffer);
  }
  if (ArrayBuffer.isView(buffer)) {
    return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  }
  throw new TypeError('qrb: expected an ArrayBuffer or a typed array');
}

// Packed rows ({ width, height, stride?, data }) with their numbers checked before the
// module sees them: the module reads stride × height bytes of `data`, never past them.
function packedRows(bits, what) {
  const { width, height, data } = bits;
  const stride = bits.stride ?? (width + 7) >>> 3;
  for (const [name, value] of [['width', width], ['height', height], ['stride', stride]]) {
    if (typeof value !== 'number') {
      throw new TypeError(`qrb: ${what}: ${name} must be a number, not ${typeof value}`);
    }
    if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) {
      throw new RangeError(`qrb: ${what}: ${name} must be a whole number, 0 or more, not ${value}`);
    }
  }
  if (!(data instanceof Uint8Array)) {
    throw new TypeError(`qrb: ${what}: data must be a Uint8Array`);
  }
  if (data.length < stride * height) {
    throw new RangeError(`qrb: ${what}: ${data.length} bytes of data, fewer than stride × height (${stride * height})`);
  }
  return { width, height, stride, data: data.subarray(0, stride * height) };
}

function copyIn(m, bytes) {
  const at = m.alloc(bytes.length);
  m.heap().set(bytes, at);
  return at;
}

function statusText(m, status) {
  return m.text(m.exports.qrbjs_status_text(status));
}

// ---- describing

function describeIn(m, file, size) {
  const { exports } = m;
  const record = exports.qrbjs_info_new();
  if (record === 0) {
    throw new QrbError(Status.NO_MEMORY, `qrb: ${statusText(m, Status.NO_MEMORY)}`);
  }
  try {
    const status = exports.qrbjs_describe(file, size, record);
    if (status !== Status.OK) {
      const ErrorKind = status === Status.NOT_QRB || status === Status.HEADER_INCOMPLETE ? NotQrbError : QrbError;
      // A short file says how short, as every layer says it.
      const figures = status === Status.HEADER_INCOMPLETE ? `${size} bytes, ` : '';
      throw new ErrorKind(status, `qrb: ${figures}${statusText(m, status)}`);
    }
    const orientation = exports.qrbjs_info_orientation(record);
    return {
      width: exports.qrbjs_info_width(record),
      height: exports.qrbjs_info_height(record),
      orientation,
      orientationText: m.text(exports.qrbjs_orientation_text(orientation)),
      oneIsBlack: exports.qrbjs_info_one_is_black(record) !== 0,
      modeWord: exports.qrbjs_info_mode_word(record),
      synthesisFlags: exports.qrbjs_info_synthesis_flags(record) !== 0,
      narrowRuns: exports.qrbjs_info_narrow_runs(record) !== 0,
      fileBytes: exports.qrbjs_info_file_bytes(record),
      codedBytes: exports.qrbjs_info_coded_bytes(record),
      bitsPerPixel: exports.qrbjs_info_bits_per_pixel(record),
    };
  } finally {
    exports.qrbjs_info_free(record);
  }
}

// What the header says: { width, height, orientation, orientationText, oneIsBlack,
// modeWord, synthesisFlags, narrowRuns, fileBytes, codedBytes, bitsPerPixel }. Throws
// NotQrbError for anything but a QRB file.
function info(buffer) {
  const bytes = bytesOf(buffer);
  return withModule((m) => describeIn(m, copyIn(m, bytes), bytes.length));
}

// ---- decoding

// Decodes into the module's memory; the rows stay there (m.alloc's, released after the call).
// `check` sees the page's size before any pixel memory is taken, and may refuse it.
function decodeIn(m, bytes, codedOrder, check = () => {}) {
  const { exports } = m;
  const file = copyIn(m, bytes);
  const { width, height } = describeIn(m, file, bytes.length);
  let flags = exports.qrbjs_decode_black_is_one();
  if (codedOrder) {
    flags |= exports.qrbjs_decode_coded_order();
  }
  // The library's pixel limit, the same as every other layer's.
  const admitted = exports.qrbjs_decode_check(file, bytes.length, flags);
  if (admitted !== Status.OK) {
    throw new QrbError(admitted, `qrb: ${width} × ${height}: ${statusText(m, admitted)}`);
  }
  check({ width, height });
  const stride = (width + 7) >>> 3;
  const size = stride * height;
  const pixels = m.alloc(size);
  const record = exports.qrbjs_result_new();
  if (record === 0) {
    throw new QrbError(Status.NO_MEMORY, `qrb: ${statusText(m, Status.NO_MEMORY)}`);
  }
  try {
    const status = exports.qrbjs_decode(file, bytes.length, pixels, stride, size, flags, record);
    const rows = {
      rowsDecoded: exports.qrbjs_result_rows_decoded(record),
      rowsDelivered: exports.qrbjs_result_rows_delivered(record),
      rowsExpected: exports.qrbjs_result_rows_expected(record),
      codedBytes: exports.qrbjs_result_coded_bytes(record),
      codedBytesRead: exports.qrbjs_result_coded_bytes_read(record),
      suspect: exports.qrbjs_result_suspect(record) !== 0,
    };
    const length = exports.qrbjs_result_text(record, 0, 0);
    const text = m.alloc(length + 1);
    exports.qrbjs_result_text(record, text, length + 1);
    rows.text = m.text(text);
    const { suspect, codedBytes, codedBytesRead, text: outcomeText } = rows;
    return {
      status, rows, page: { width, height, stride, at: pixels, suspect, codedBytes, codedBytesRead, outcomeText },
    };
  } finally {
    exports.qrbjs_result_free(record);
  }
}

// Throws for every outcome but a whole image; a damaged file's error carries `make(page)`.
function settle(m, decoded, make) {
  const { status, rows, page } = decoded;
  if (status === Status.OK) {
    return make(page);
  }
  // The library's words, with the rows recovered.
  if (status === Status.TRUNCATED || status === Status.INVALID_DATA) {
    throw new DamagedError(status, `qrb: ${rows.text}`, rows, make(page));
  }
  throw new QrbError(status, `qrb: ${rows.text}`);
}

function bitsOf(m, page) {
  const { width, height, stride, at, suspect, codedBytes, codedBytesRead, outcomeText } = page;
  return {
    width, height, stride, data: m.heap().slice(at, at + stride * height), suspect, codedBytes, codedBytesRead,
    outcomeText,
  };
}

// The image as packed rows: { width, height, stride, data: Uint8Array }, 1 for black
// whatever the file's polarity; upright unless `codedOrder`, when the rows come as the file
// stores them.
function decodeBits(buffer, { codedOrder = false } = {}) {
  const bytes = bytesOf(buffer);
  return withModule((m) => settle(m, decodeIn(m, bytes, codedOrder), (page) => bitsOf(m, page)));
}

function imageData(data, width, height) {
  if (typeof ImageData === 'function') {
    return new ImageData(data, width, height);
  }
  return { width, height, data, colorSpace: 'srgb' };  // Node has no ImageData
}

// The size a render of `page` comes out at, checked: at most the page's after the turn.
function renderSize(page, { width, height, turn = 0 }) {
  const quarter = ((turn % 4) + 4) % 4;
  const [across, down] = quarter % 2 === 0 ? [page.width, page.height] : [page.height, page.width];
  const size = { width: width ?? across, height: height ?? down, turn: quarter };
  if (!Number.isInteger(size.width) || !Number.isInteger(size.height) || size.width > across || size.height > down) {
    throw new RangeError(`qrb: render to ${size.width} × ${size.height}: from 1 × 1 to ${across} × ${down}`);
  }
  if (size.width === 0 || size.height === 0) {
    throw new RangeError(`qrb: empty image (${size.width} × ${size.height}): an ImageData needs a pixel`);
  }
  if (size.width * size.height > 0x3fffffff / 4) {
    throw new RangeError(`qrb: ${size.width} × ${size.height} pixels are too many for one RGBA image`);
  }
  return size;
}

// `page`: packed rows in the module's memory at `at`.
function renderIn(m, page, { width, height, turn }, mirror) {
  const bytes = width * height * 4;
  const rgba = m.alloc(bytes);
  const status = m.exports.qrbjs_render(page.at, page.width, page.height, page.stride, width, height, turn,
    mirror ? 1 : 0, rgba);
  if (status !== Status.OK) {
    throw new QrbError(status, `qrb: render ${width} × ${height}: ${statusText(m, status)}`);
  }
  return imageData(new Uint8ClampedArray(m.heap().slice(rgba, rgba + bytes).buffer), width, height);
}

// The image as RGBA pixels: an ImageData in browsers and workers, an object of the same
// shape ({ width, height, data: Uint8ClampedArray }) in Node. Upright unless `codedOrder`.
// At the page's size (the default) black and white; with a smaller `width` and `height`
// grey, each pixel the mean of the page pixels it covers; `turn` quarter turns clockwise,
// `mirror` a left-right flip after it. Only the result leaves the module's memory.
function decode(buffer, { codedOrder = false, width, height, turn = 0, mirror = false } = {}) {
  const bytes = bytesOf(buffer);
  return withModule((m) => {
    let size = null;
    const decoded = decodeIn(m, bytes, codedOrder, (page) => {
      size = renderSize(page, { width, height, turn });
    });
    return settle(m, decoded, (page) => renderIn(m, page, size, mirror));
  });
}

// Packed rows (decodeBits' result) as decode() draws them: grey below the page's size.
function render(bits, { width, height, turn = 0, mirror = false } = {}) {
  const page = packedRows(bits, 'render');
  const size = renderSize(page, { width, height, turn });
  return withModule((m) => {
    const at = copyIn(m, page.data);
    return renderIn(m, { ...page, at }, size, mirror);
  });
}

// ---- encoding

// Black where the luminance is below half, or transparent pixels white.
function bitsOfImageData(image) {
  const { width, height, data } = image;
  if (!Number.isInteger(width) || !Number.isInteger(height) || width < 0 || height < 0) {
    throw new RangeError(`qrb: encode: an image of ${width} × ${height} pixels`);
  }
  if (data.length < 4 * width * height) {
    throw new RangeError(`qrb: encode: ${data.length} bytes of RGBA data, fewer than 4 × ${width} × ${height}`);
  }
  const stride = (width + 7) >>> 3;
  const bits = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      const luminance = 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2];
      if (data[i + 3] >= 128 && luminance < 128) {
        bits[y * stride + (x >>> 3)] |= 0x80 >>> (x & 7);
      }
    }
  }
  return { width, height, stride, data: bits };
}

// A QRB file of packed rows ({ width, height, stride?, data }, 1 for black) or of an
// ImageData. Options: orientation (1: stored top-down, 4: bottom-up), oneIsBlack (the
// file's polarity, default true), modeWord (0, the best lossless), wideRuns,
// synthesiseAll (lossy). Throws QrbError with the C API's status when it cannot.
function encode(image, options = {}) {
  const { orientation = 1, oneIsBlack = true, modeWord = 0, wideRuns = false, synthesiseAll = false } = options;
  const { width, height, stride, data } =
    packedRows(image.data instanceof Uint8ClampedArray ? bitsOfImageData(image) : image, 'encode');
  return withModule((m) => {
    const { exports } = m;
    const pixels = copyIn(m, data);
    // The rows have 1 for black; the library turns them when the file stores 0 for black.
    const encoded = exports.qrbjs_encode(pixels, width, height, stride, oneIsBlack ? 1 : 0, orientation, modeWord,
      wideRuns ? 1 : 0, synthesiseAll ? 1 : 0, exports.qrbjs_encode_black_is_one());
    if (encoded === 0) {
      throw new QrbError(Status.NO_MEMORY, `qrb: ${statusText(m, Status.NO_MEMORY)}`);
    }
    try {
      const status = exports.qrbjs_encoded_status(encoded);
      if (status !== Status.OK) {
        throw new QrbError(status, `qrb: ${statusText(m, status)}`);
      }
      const at = exports.qrbjs_encoded_file(encoded);
      return m.heap().slice(at, at + exports.qrbjs_encoded_size(encoded));
    } finally {
      exports.qrbjs_encoded_free(encoded);
    }
  });
}

// The library's version, such as "0.1.0".
function version() {
  return withModule((m) => m.text(m.exports.qrbjs_version()));
}

export {
  init, info, decode, decodeBits, render, encode, version,
  Status, statusName, QrbError, NotQrbError, DamagedError,
};
