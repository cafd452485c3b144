#ifndef QRB_QRB_H
#define QRB_QRB_H
/*
 * The QRB library's C interface (C99), for C programs and for every language with a C
 * foreign-function interface, and the only interface the shared library exports: the C++
 * API (qrb.hpp) is a header-only layer over it. Describe a file, decode it into the
 * caller's buffer or row by row, encode a bitmap. Every function returns a plain status;
 * nothing is kept between calls, so any number of threads may call at once on their own
 * buffers.
 *
 * Bitmaps are one bit per pixel, the first pixel of a row in the most significant bit of
 * its first byte, rows `stride` bytes apart (at least (width + 7) / 8).
 *
 * Records the caller allocates end in reserved words: a later minor version gives them
 * meanings, zero meaning what this version does, so those records never grow
 * (docs/c-api.md, "Versions"). qrb_row, which the library hands out, may grow at its end.
 */

#include <stddef.h>
#include <stdint.h>

#include "qrb/version.h"

#if defined(_WIN32)
#define QRB_C_API
#else
#define QRB_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the format's facts */

#define QRB_HEADER_SIZE 24        /* bytes of the header that starts every file */
#define QRB_MAGIC "VESK"          /* the bytes every header begins with */
#define QRB_MAGIC_SIZE 4
#define QRB_MAX_SIDE 65535        /* the widest and tallest image a header can state */
/* The largest image decoded unless told otherwise (qrb_decode_defaults): past any real
 * page (a large-format drawing at 600 dpi is under 600 Mpx), far below the 4.3 Gpx a header
 * can claim, so that a few bytes cannot claim gigabytes. */
#define QRB_DEFAULT_MAX_PIXELS 1073741824u
/* A page that decodes whole but leaves more than this many coded bytes unread after its
 * last row is suspect: the format has no checksum, and a bit flipped early in the coded
 * data often still yields a page, which then ends long before the data do. The encoder's
 * files and every undamaged file measured leave at most a byte or two. */
#define QRB_SUSPECT_UNREAD_BYTES 1u

/* ---- statuses */

typedef enum qrb_status {
    QRB_OK = 0,                /* done; a decode: every row decoded */
    QRB_TRUNCATED = 1,         /* the coded data end before the image does; the rows recovered are in the buffer */
    QRB_INVALID_DATA = 2,      /* invalid coded data; the rows before it are in the buffer */
    QRB_NO_MEMORY = 3,         /* an allocation was refused */
    QRB_HEADER_INCOMPLETE = 4, /* fewer bytes than a 24-byte header */
    QRB_NOT_QRB = 5,           /* the header is not a QRB header */
    QRB_BAD_ARGUMENT = 6,      /* a null pointer, a stride too small for the width, unknown flags, a buffer over the file */
    QRB_BUFFER_TOO_SMALL = 7,  /* the caller's buffer cannot hold the result; the size needed is given */
    QRB_BAD_SIZE = 8,          /* encode: width or height outside 1 to 65,535 */
    QRB_BAD_OPTIONS = 9,       /* an orientation other than 1 or 4, all pairs synthesised without flag bits, a reserved word not zero */
    QRB_UNEXPRESSIBLE = 10,    /* encode: the image needs a run longer than the format can code */
    QRB_INTERNAL_ERROR = 11,   /* anything else; a bug */
    QRB_TOO_LARGE = 12,        /* decode: more pixels than the options' limit */
    QRB_STOPPED = 13,          /* qrb_decode_rows: the row handler asked to stop */
    QRB_CANNOT_READ = 14       /* never returned here: the layers that read files report a read error with it */
} qrb_status;

/* The largest qrb_status of this version; a later one may add more. */
#define QRB_STATUS_LAST QRB_CANNOT_READ

/* A short phrase for a status, such as "coded data end early"; never null. */
QRB_C_API const char* qrb_status_text(qrb_status status);

/* The status's name as written here without its prefix, such as "TRUNCATED"; "UNKNOWN"
 * for a code this version does not know. */
QRB_C_API const char* qrb_status_name(qrb_status status);

/* The library's version, such as "0.1.0": the one it was built as, which may be newer than
 * the QRB_VERSION_STRING of the headers a program was built against. */
QRB_C_API const char* qrb_version(void);

/* ---- recognising and describing a file */

typedef enum qrb_recognition {
    QRB_RECOGNISED = 0,      /* a QRB file */
    QRB_TOO_SHORT = 1,       /* fewer bytes than a header */
    QRB_NOT_RECOGNISED = 2   /* a header, but not a QRB one */
} qrb_recognition;

/* What the first `size` bytes of a file say, for a loader that sniffs the start of a file
 * and for telling a cut QRB file from another kind of file: QRB_RECOGNISED for a whole QRB
 * header; QRB_TOO_SHORT for fewer bytes than a header that a QRB header can begin with (none
 * at all among them), a QRB file cut short or not yet read whole; QRB_NOT_RECOGNISED for
 * bytes no QRB header begins with, however few. Null with a size is QRB_NOT_RECOGNISED.
 * qrb_describe() says QRB_HEADER_INCOMPLETE for every file shorter than a header. */
QRB_C_API qrb_recognition qrb_recognise(const uint8_t* bytes, size_t size);

typedef struct qrb_info {
    int32_t recognition;      /* a qrb_recognition; the other fields are zero unless QRB_RECOGNISED */
    uint32_t width;
    uint32_t height;
    uint32_t orientation;     /* 1: first coded row is the top of the page; 4: it is the bottom */
    int32_t one_is_black;     /* which pixel value is black in the file */
    uint32_t mode_word;
    int32_t synthesis_flags;  /* row pairs start with a synthesis flag bit */
    int32_t narrow_runs;      /* runs up to 4,095 (else up to 32,767) */
    uint64_t file_bytes;
    uint64_t coded_bytes;     /* bytes after the header */
    double bits_per_pixel;    /* coded bits per pixel */
    uint32_t reserved[8];     /* room for later fields; zero */
} qrb_info;

/* Reads the header of `file` (`size` bytes). QRB_OK for a QRB file, else
 * QRB_HEADER_INCOMPLETE or QRB_NOT_QRB; `info` is filled either way, `reserved` with zeros. */
QRB_C_API qrb_status qrb_describe(const uint8_t* file, size_t size, qrb_info* info);

/* "stored top-down" for orientation 1, "stored bottom-up" for 4, "not an orientation code"
 * for anything else. */
QRB_C_API const char* qrb_orientation_text(uint32_t orientation);

/* ---- decoding */

/* Decode flags; 0 is upright rows with the file's own pixel values. */
#define QRB_DECODE_CODED_ORDER 1u  /* rows in the order the file codes them, not as the page is seen */
#define QRB_DECODE_BLACK_IS_ONE 2u /* 1 is black and 0 white, whatever the file's polarity */

typedef struct qrb_decode_options {
    uint32_t flags;         /* QRB_DECODE_* */
    uint32_t reserved0;     /* zero */
    uint64_t max_pixels;    /* images of more pixels are refused (QRB_TOO_LARGE) before any pixel is
                               decoded; 0: no limit. Default QRB_DEFAULT_MAX_PIXELS */
    uint32_t reserved[8];   /* room for later options; must be zero */
} qrb_decode_options;

/* The defaults: flags 0, max_pixels QRB_DEFAULT_MAX_PIXELS, reserved zero. A null options
 * pointer anywhere means these. A reserved word that is not zero is refused with
 * QRB_BAD_OPTIONS: an option this library does not know is never ignored in silence. */
QRB_C_API void qrb_decode_defaults(qrb_decode_options* options);

typedef struct qrb_decode_result {
    int32_t status;            /* a qrb_status, the same the function returns */
    uint32_t rows_decoded;     /* rows rebuilt from the data; after an early end the last may be partial */
    uint32_t rows_delivered;   /* rows written to the buffer (or handed out); the others are white */
    uint32_t rows_expected;    /* the image's height */
    uint64_t coded_bytes;      /* bytes after the header */
    uint64_t coded_bytes_read; /* of those, the bytes the decoder read (a byte read in part counts whole) */
    int32_t suspect;           /* QRB_OK, but more than QRB_SUSPECT_UNREAD_BYTES coded bytes left unread */
    uint32_t reserved[7];      /* room for later fields; zero */
} qrb_decode_result;

/* The buffer a decode of `file` needs: rows `stride` bytes apart (0: (width + 7) / 8,
 * the tightest) and `*bytes` = stride × height. QRB_TOO_LARGE when the image has more
 * pixels than `options` allow (null: the defaults). Either output may be null. */
QRB_C_API qrb_status qrb_decode_size(const uint8_t* file, size_t size, size_t stride,
                                     const qrb_decode_options* options, size_t* used_stride, size_t* bytes);

/* Decodes `file` into `pixels`, `capacity` bytes holding rows `stride` bytes apart (0:
 * (width + 7) / 8); it must hold stride × height bytes and must not overlap the file.
 * Rows never delivered (after an early end or invalid data) are white, the bits past the
 * width clear, and the bytes of a row past (width + 7) / 8 left as they were. When the
 * file is not QRB, too large or the buffer too small, the buffer is untouched. `options`
 * null: the defaults; `result` may be null. */
QRB_C_API qrb_status qrb_decode(const uint8_t* file, size_t size, uint8_t* pixels, size_t stride, size_t capacity,
                                const qrb_decode_options* options, qrb_decode_result* result);

/* One decoded row, valid only during the handler's call: `bytes` = (width + 7) / 8, the
 * bits past the width unspecified. */
typedef struct qrb_row {
    uint32_t index;          /* in coded order, from 0 */
    uint32_t upright_index;  /* where the row stands on the upright page, from the top */
    const uint8_t* bits;
    size_t bytes;
} qrb_row;

/* Returns non-zero to go on, 0 to stop the decode with QRB_STOPPED. */
typedef int (*qrb_row_handler)(void* context, const qrb_row* row);

/* Hands every row to `on_row` in coded order, in increasing index, each once, with the
 * pixel values `options` ask for (QRB_DECODE_CODED_ORDER changes nothing here). Takes no
 * memory for the image, only the decoder's rows. */
QRB_C_API qrb_status qrb_decode_rows(const uint8_t* file, size_t size, const qrb_decode_options* options,
                                     qrb_row_handler on_row, void* context, qrb_decode_result* result);

/* The library's words for a decode's outcome, with its figures, the one wording every
 * layer reports: "done"; "coded data end early: 120 of 368 rows recovered, the last
 * perhaps in part"; "invalid coded data: 120 of 368 rows recovered"; for a suspect page
 * "suspect: decoded whole, but 40 of 9000 bytes of coded data were left unread after its
 * last row"; the status's phrase for anything else. Writes at most `capacity` bytes of it,
 * the terminating zero included (nothing when `text` is null), and returns the length of
 * the whole text, as snprintf() does. */
QRB_C_API size_t qrb_result_text(const qrb_decode_result* result, char* text, size_t capacity);

/* ---- encoding */

/* Encode flags. */
#define QRB_ENCODE_BLACK_IS_ONE 1u /* the bitmap has 1 black, 0 white: written in the polarity one_is_black chooses */

typedef struct qrb_encode_options {
    int32_t one_is_black;   /* the file's polarity: which pixel value is black; default 1 */
    uint32_t orientation;   /* 1 or 4; the bitmap is the page as seen either way; default 1 */
    uint32_t mode_word;     /* default 0, the best lossless setting */
    int32_t wide_runs;      /* wide run chunks even when narrow ones would do; default 0 */
    int32_t synthesise_all; /* lossy: every row pair sent as its second row only; default 0 */
    uint32_t flags;         /* QRB_ENCODE_*; default 0: the bitmap's values are coded as they are */
    uint32_t reserved[7];   /* room for later options; must be zero */
} qrb_encode_options;

/* The defaults, for a caller that changes one field; `reserved` zero. A reserved word that
 * is not zero is refused with QRB_BAD_OPTIONS. */
QRB_C_API void qrb_encode_defaults(qrb_encode_options* options);

typedef struct qrb_encode_result {
    int32_t status;             /* a qrb_status, the same the function returns */
    uint32_t synthesised_pairs; /* row pairs sent as their second row only */
    uint64_t differing_pixels;  /* with synthesise_all: pixels the decoder will get wrong */
    char message[160];          /* what went wrong, for a person, with its figures; empty when QRB_OK */
    uint32_t reserved[8];       /* room for later fields; zero */
} qrb_encode_result;

/* Encodes a bitmap of `width` × `height` pixels, rows `stride` bytes apart (0: tightest),
 * with `options` (null: the defaults). The file is allocated by the library: `*file` must
 * go back to qrb_free(). On failure `*file` is null and `*size` 0. `result` may be null. */
QRB_C_API qrb_status qrb_encode(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                                const qrb_encode_options* options, uint8_t** file, size_t* size,
                                qrb_encode_result* result);

/* The same into the caller's buffer of `capacity` bytes; `*size` is the file's size, also
 * when QRB_BUFFER_TOO_SMALL says the buffer cannot hold it. */
QRB_C_API qrb_status qrb_encode_into(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                                     const qrb_encode_options* options, uint8_t* file, size_t capacity,
                                     size_t* size, qrb_encode_result* result);

/* Releases what qrb_encode() allocated; null is fine. */
QRB_C_API void qrb_free(void* memory);

#ifdef __cplusplus
}
#endif

#endif
