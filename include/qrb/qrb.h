#ifndef QRB_QRB_H
#define QRB_QRB_H
/*
 * The QRB library's C interface (C99), for C programs and for every language with a C
 * foreign-function interface. Describe a file, decode it into the caller's buffer, encode
 * a bitmap. Every function returns a plain status; nothing is kept between calls, so any
 * number of threads may call at once on their own buffers.
 *
 * Bitmaps are one bit per pixel, the first pixel of a row in the most significant bit of
 * its first byte, rows `stride` bytes apart (at least (width + 7) / 8).
 */

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QRB_C_API
#else
#define QRB_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum qrb_status {
    QRB_OK = 0,                /* done; a decode: every row decoded */
    QRB_TRUNCATED = 1,         /* the coded data end before the image does; the rows recovered are in the buffer */
    QRB_INVALID_DATA = 2,      /* invalid coded data; the rows before it are in the buffer */
    QRB_NO_MEMORY = 3,         /* an allocation was refused */
    QRB_HEADER_INCOMPLETE = 4, /* fewer bytes than a 24-byte header */
    QRB_NOT_QRB = 5,           /* the header is not a QRB header */
    QRB_BAD_ARGUMENT = 6,      /* a null pointer, a stride too small for the width, unknown flags */
    QRB_BUFFER_TOO_SMALL = 7,  /* the caller's buffer cannot hold the result; the size needed is given */
    QRB_BAD_SIZE = 8,          /* encode: width or height outside 1 to 65,535 */
    QRB_BAD_OPTIONS = 9,       /* encode: an orientation other than 1 or 4, all pairs synthesised without flag bits, a reserved word not zero */
    QRB_UNEXPRESSIBLE = 10,    /* encode: the image needs a run longer than the format can code */
    QRB_INTERNAL_ERROR = 11    /* anything else; a bug */
} qrb_status;

/* A short phrase for a status, such as "coded data end early"; never null. */
QRB_C_API const char* qrb_status_text(qrb_status status);

/* The library's version, such as "0.1.0". */
QRB_C_API const char* qrb_version(void);

typedef enum qrb_recognition {
    QRB_RECOGNISED = 0,      /* a QRB file */
    QRB_TOO_SHORT = 1,       /* fewer bytes than a header */
    QRB_NOT_RECOGNISED = 2   /* a header, but not a QRB one */
} qrb_recognition;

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
 * QRB_HEADER_INCOMPLETE or QRB_NOT_QRB; `info` is filled either way, `reserved` with zeros.
 * Later versions add fields only in place of reserved words, so a program built against
 * this header keeps working with them. */
QRB_C_API qrb_status qrb_describe(const uint8_t* file, size_t size, qrb_info* info);

/* "stored top-down" for orientation 1, "stored bottom-up" for 4. */
QRB_C_API const char* qrb_orientation_text(uint32_t orientation);

/* Decode flags; 0 is upright rows with the file's own pixel values. */
#define QRB_DECODE_CODED_ORDER 1u  /* rows in the order the file codes them, not as the page is seen */
#define QRB_DECODE_BLACK_IS_ONE 2u /* 1 is black and 0 white, whatever the file's polarity */

typedef struct qrb_decode_result {
    int32_t status;          /* a qrb_status, the same the function returns */
    uint32_t rows_decoded;   /* rows rebuilt from the data; after an early end the last may be partial */
    uint32_t rows_delivered; /* rows written to the buffer; the others are white */
    uint32_t rows_expected;  /* the image's height */
} qrb_decode_result;

/* The buffer a decode of `file` needs: rows `stride` bytes apart (0: (width + 7) / 8,
 * the tightest) and `*bytes` = stride × height. Either output may be null. */
QRB_C_API qrb_status qrb_decode_size(const uint8_t* file, size_t size, size_t stride, size_t* used_stride,
                                     size_t* bytes);

/* Decodes `file` into `pixels`, `capacity` bytes holding rows `stride` bytes apart (0:
 * (width + 7) / 8); it must hold stride × height bytes. Rows never delivered (after an
 * early end or invalid data) are white, the bits past the width clear, and the bytes of a
 * row past (width + 7) / 8 left as they were. When the file is not QRB, or the buffer is
 * too small, the buffer is untouched. `result` may be null. */
QRB_C_API qrb_status qrb_decode(const uint8_t* file, size_t size, uint8_t* pixels, size_t stride, size_t capacity,
                                unsigned flags, qrb_decode_result* result);

typedef struct qrb_encode_options {
    int32_t one_is_black;   /* which pixel value is black; default 1 */
    uint32_t orientation;   /* 1 or 4; the bitmap is the page as seen either way; default 1 */
    uint32_t mode_word;     /* default 0, the best lossless setting */
    int32_t wide_runs;      /* wide run chunks even when narrow ones would do; default 0 */
    int32_t synthesise_all; /* lossy: every row pair sent as its second row only; default 0 */
    uint32_t reserved[8];   /* room for later options; must be zero */
} qrb_encode_options;

/* The defaults, for a caller that changes one field; `reserved` zero. Later versions add
 * options only in place of reserved words, zero meaning what the library does today, so a
 * caller that starts from the defaults (or a zeroed record with its own values) keeps
 * working. A reserved word that is not zero is refused with QRB_BAD_OPTIONS: an option
 * this library does not know is never ignored in silence. */
QRB_C_API void qrb_encode_defaults(qrb_encode_options* options);

/* Encodes a bitmap of `width` × `height` pixels, rows `stride` bytes apart (0: tightest),
 * with `options` (null: the defaults). The file is allocated by the library: `*file` must
 * go back to qrb_free(). On failure `*file` is null and `*size` 0. */
QRB_C_API qrb_status qrb_encode(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                                const qrb_encode_options* options, uint8_t** file, size_t* size);

/* The same into the caller's buffer of `capacity` bytes; `*size` is the file's size, also
 * when QRB_BUFFER_TOO_SMALL says the buffer cannot hold it. */
QRB_C_API qrb_status qrb_encode_into(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                                     const qrb_encode_options* options, uint8_t* file, size_t capacity,
                                     size_t* size);

/* Releases what qrb_encode() allocated; null is fine. */
QRB_C_API void qrb_free(void* memory);

#ifdef __cplusplus
}
#endif

#endif
