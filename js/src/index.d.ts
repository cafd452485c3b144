// Types of the qrb package (index.js).

/** The C API's statuses (qrb_status in qrb.h) by name. */
export declare const Status: Readonly<{
  /* the statuses of qrb.h */
}>;
export type StatusName = keyof typeof Status;
export type StatusCode = (typeof Status)[StatusName];

/** `'TRUNCATED'` for 1; `'UNKNOWN'` for a code the list lacks. */
export declare function statusName(status: number): StatusName | 'UNKNOWN';

/** Anything the package reads bytes from. */
export type Bytes = ArrayBuffer | ArrayBufferView;

/** Packed rows: one bit per pixel, 1 for black, the first pixel in the top bit of a row's first byte. */
export interface Bits {
  width: number;
  height: number;
  /** Bytes from one row to the next; at least ceil(width / 8). */
  stride: number;
  data: Uint8Array;
  /** decodeBits: the page decoded whole but left coded data unread (the library's suspect-page rule). */
  suspect?: boolean;
  /** decodeBits: the coded bytes after the header, and how many of them the decoder read. */
  codedBytes?: number;
  codedBytesRead?: number;
  /** decodeBits: the library's words for the outcome, such as "done" or "suspect: decoded whole, but …". */
  outcomeText?: string;
}

/** An ImageData in browsers and workers; an object of the same shape in Node. */
export interface ImageDataLike {
  readonly width: number;
  readonly height: number;
  readonly data: Uint8ClampedArray;
}

export interface Info {
  width: number;
  height: number;
  /** 1: the first coded row is the top of the page; 4: it is the bottom. */
  orientation: number;
  /** "stored top-down" or "stored bottom-up". */
  orientationText: string;
  /** Which pixel value the file stores for black. */
  oneIsBlack: boolean;
  modeWord: number;
  synthesisFlags: boolean;
  narrowRuns: boolean;
  fileBytes: number;
  codedBytes: number;
  bitsPerPixel: number;
}

export interface DecodeOptions {
  /** Rows in the order the file stores them instead of upright. */
  codedOrder?: boolean;
}

export interface RenderOptions {
  /** The size of the result, after the turn; at most the page's. Default: the page's. */
  width?: number;
  height?: number;
  /** Quarter turns clockwise. */
  turn?: number;
  /** A left-right flip after the turn. */
  mirror?: boolean;
}

export interface EncodeOptions {
  /** 1 (stored top-down, the default) or 4 (bottom-up); the image is the page as seen either way. */
  orientation?: 1 | 4;
  /** The file's polarity; default true. */
  oneIsBlack?: boolean;
  /** Default 0, the best lossless setting. */
  modeWord?: number;
  wideRuns?: boolean;
  /** Lossy: every row pair sent as its second row only. */
  synthesiseAll?: boolean;
}

/** An outcome of the C API other than success. */
export declare class QrbError extends Error {
  readonly status: number;
  readonly statusName: StatusName | 'UNKNOWN';
}

/** Too short for a header (HEADER_INCOMPLETE) or not a QRB file (NOT_QRB). */
export declare class NotQrbError extends QrbError {}

/** The coded data end early (TRUNCATED) or are invalid (INVALID_DATA). */
export declare class DamagedError<Result = Bits | ImageDataLike> extends QrbError {
  readonly rowsDecoded: number;
  readonly rowsDelivered: number;
  readonly rowsExpected: number;
  readonly codedBytes: number;
  readonly codedBytesRead: number;
  /** What the call would have returned: the rows recovered, the others white. */
  readonly result: Result;
}

/** Prepares the module: the package's own, or a compiled module or its bytes. Resolves to the library's version. */
export declare function init(moduleOrBytes?: WebAssembly.Module | BufferSource): Promise<string>;
export declare function info(file: Bytes): Info;
/** Black and white RGBA pixels, upright unless `codedOrder`. */
export declare function decode(file: Bytes, options?: DecodeOptions): ImageDataLike;
/** Packed rows, 1 for black whatever the file's polarity. */
export declare function decodeBits(file: Bytes, options?: DecodeOptions): Bits;
/** Packed rows as grey RGBA at a size no larger than the page's, each pixel the mean of the page pixels it covers. */
export declare function render(bits: Bits, options?: RenderOptions): ImageDataLike;
/** A QRB file of packed rows or of RGBA pixels (black below half luminance, transparent white). */
export declare function encode(image: Bits | ImageDataLike, options?: EncodeOptions): Uint8Array;
/** The library's version, such as "0.1.0". */
export declare function version(): string;
