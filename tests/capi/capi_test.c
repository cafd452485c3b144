/* The C interface, from a C99 program linked against the shared library: encode, describe
 * and decode a small image in every row order and polarity, damaged and foreign files,
 * buffers too small, and the arguments the library must refuse. */

#include <qrb/qrb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

#define CHECK(condition)                                                                   \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            fprintf(stderr, "%s:%d: %s: CHECK(%s) failed\n", __FILE__, __LINE__, scenario, \
                    #condition);                                                           \
            ++failures;                                                                    \
        }                                                                                  \
    } while (0)

static const char* scenario = "";

enum { kWidth = 37, kHeight = 11, kRowBytes = (kWidth + 7) / 8, kStride = kRowBytes + 3 };

/* A pattern with no two rows alike, so a row in the wrong place shows. */
static int patternPixel(int x, int y)
{
    return (x * 3 + y * y * 5 + x * y) % 7 < 3;
}

static void makePattern(uint8_t* bits, int width, int height, size_t stride)
{
    memset(bits, 0, stride * (size_t)height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (patternPixel(x, y)) {
                bits[(size_t)y * stride + (size_t)(x / 8)] |= (uint8_t)(0x80u >> (x % 8));
            }
        }
    }
}

/* The default options with `flags`. */
static qrb_decode_options withFlags(unsigned flags)
{
    qrb_decode_options options;
    qrb_decode_defaults(&options);
    options.flags = flags;
    return options;
}

static int pixelAt(const uint8_t* bits, size_t stride, int x, int y)
{
    return (bits[(size_t)y * stride + (size_t)(x / 8)] >> (7 - x % 8)) & 1;
}

static void roundTrips(void)
{
    static const struct {
        uint32_t orientation;
        int32_t oneIsBlack;
    } cases[] = {{1, 1}, {1, 0}, {4, 1}, {4, 0}};
    uint8_t source[kRowBytes * kHeight];
    makePattern(source, kWidth, kHeight, kRowBytes);

    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        char name[64];
        snprintf(name, sizeof name, "orientation %u, one is black %d", (unsigned)cases[c].orientation,
                 (int)cases[c].oneIsBlack);
        scenario = name;
        qrb_encode_options options;
        qrb_encode_defaults(&options);
        options.orientation = cases[c].orientation;
        options.one_is_black = cases[c].oneIsBlack;

        uint8_t* file = NULL;
        size_t size = 0;
        CHECK(qrb_encode(source, kWidth, kHeight, 0, &options, &file, &size, NULL) == QRB_OK);
        CHECK(file != NULL && size > QRB_HEADER_SIZE);

        /* The caller's buffer: too small first, told the size, then exactly that. */
        size_t needed = 0;
        uint8_t small[8];
        CHECK(qrb_encode_into(source, kWidth, kHeight, 0, &options, small, sizeof small, &needed, NULL) ==
              QRB_BUFFER_TOO_SMALL);
        CHECK(needed == size);
        uint8_t* own = malloc(needed);
        size_t written = 0;
        CHECK(qrb_encode_into(source, kWidth, kHeight, 0, &options, own, needed, &written, NULL) == QRB_OK);
        CHECK(written == size && memcmp(own, file, size) == 0);
        free(own);

        qrb_info info;
        CHECK(qrb_describe(file, size, &info) == QRB_OK);
        CHECK(info.recognition == QRB_RECOGNISED);
        CHECK(info.width == kWidth && info.height == kHeight);
        CHECK(info.orientation == cases[c].orientation);
        CHECK(info.one_is_black == cases[c].oneIsBlack);
        CHECK(info.mode_word == 0 && info.file_bytes == size && info.coded_bytes == size - 24);
        CHECK(info.bits_per_pixel > 0.0);

        size_t stride = 0;
        size_t bytes = 0;
        CHECK(qrb_decode_size(file, size, 0, NULL, &stride, &bytes) == QRB_OK);
        CHECK(stride == kRowBytes && bytes == (size_t)kRowBytes * kHeight);
        CHECK(qrb_decode_size(file, size, kStride, NULL, &stride, &bytes) == QRB_OK);
        CHECK(stride == kStride && bytes == (size_t)kStride * kHeight);

        /* Upright and black is one, with a stride wider than the row: the bitmap comes back
         * (values turned when 0 is black), the bytes past the row untouched, the bits past
         * the width clear. */
        uint8_t image[kStride * kHeight];
        memset(image, 0xAA, sizeof image);
        qrb_decode_result result;
        const qrb_decode_options blackIsOne = withFlags(QRB_DECODE_BLACK_IS_ONE);
        CHECK(qrb_decode(file, size, image, kStride, sizeof image, &blackIsOne, &result) == QRB_OK);
        CHECK(result.status == QRB_OK && result.rows_delivered == kHeight && result.rows_expected == kHeight);
        CHECK(result.coded_bytes == size - QRB_HEADER_SIZE && result.coded_bytes_read + 1 >= result.coded_bytes);
        CHECK(result.suspect == 0);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int black = pixelAt(image, kStride, x, y);
                wrong += black != (cases[c].oneIsBlack ? patternPixel(x, y) : !patternPixel(x, y));
            }
            for (int x = kWidth; x < kRowBytes * 8; ++x) {
                wrong += pixelAt(image, kStride, x, y);
            }
            for (int b = kRowBytes; b < kStride; ++b) {
                wrong += image[y * kStride + b] != 0xAA;
            }
        }
        CHECK(wrong == 0);

        /* Coded order, the file's own values: the rows as stored. */
        uint8_t coded[kRowBytes * kHeight];
        const qrb_decode_options codedOrder = withFlags(QRB_DECODE_CODED_ORDER);
        CHECK(qrb_decode(file, size, coded, 0, sizeof coded, &codedOrder, NULL) == QRB_OK);
        wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            const int from = cases[c].orientation == 4 ? kHeight - 1 - y : y;
            for (int x = 0; x < kWidth; ++x) {
                wrong += pixelAt(coded, kRowBytes, x, y) != patternPixel(x, from);
            }
        }
        CHECK(wrong == 0);
        qrb_free(file);
    }
}

static void damagedAndForeignFiles(void)
{
    enum { width = 64, height = 200 };
    static uint8_t source[width / 8 * height];
    makePattern(source, width, height, width / 8);
    uint8_t* file = NULL;
    size_t size = 0;
    scenario = "truncated";
    CHECK(qrb_encode(source, width, height, 0, NULL, &file, &size, NULL) == QRB_OK);

    /* Half the coded data: the rows recovered, white below. */
    static uint8_t image[width / 8 * height];
    memset(image, 0x55, sizeof image);
    qrb_decode_result result;
    const size_t cut = QRB_HEADER_SIZE + (size - QRB_HEADER_SIZE) / 2;
    const qrb_decode_options blackIsOne = withFlags(QRB_DECODE_BLACK_IS_ONE);
    CHECK(qrb_decode(file, cut, image, 0, sizeof image, &blackIsOne, &result) == QRB_TRUNCATED);
    CHECK(result.coded_bytes == cut - QRB_HEADER_SIZE && result.coded_bytes_read == result.coded_bytes);
    CHECK(result.suspect == 0);
    /* The library's words with the figures, cut to the buffer as snprintf() cuts. */
    char words[128];
    char expected[128];
    snprintf(expected, sizeof expected, "coded data end early: %u of 200 rows recovered, the last perhaps in part",
             (unsigned)result.rows_decoded);
    CHECK(qrb_result_text(&result, words, sizeof words) == strlen(expected) && strcmp(words, expected) == 0);
    CHECK(qrb_result_text(&result, NULL, 0) == strlen(expected));
    CHECK(qrb_result_text(&result, words, 5) == strlen(expected) && strcmp(words, "code") == 0);
    CHECK(result.status == QRB_TRUNCATED && result.rows_expected == height);
    CHECK(result.rows_decoded > 0 && result.rows_decoded < height && result.rows_delivered < height);
    CHECK(memcmp(image, source, (size_t)(result.rows_decoded - 1) * (width / 8)) == 0);
    int black = 0;
    for (size_t i = (size_t)result.rows_delivered * (width / 8); i < sizeof image; ++i) {
        black += image[i] != 0;
    }
    CHECK(black == 0);

    /* Not QRB, too short: said so, and nothing written. */
    static const struct {
        const char* name;
        size_t size;
        qrb_status status;
        int32_t recognition;
    } foreign[] = {
        {"not QRB", 40, QRB_NOT_QRB, QRB_NOT_RECOGNISED},
        {"too short", 10, QRB_HEADER_INCOMPLETE, QRB_TOO_SHORT},
        {"empty", 0, QRB_HEADER_INCOMPLETE, QRB_TOO_SHORT},
    };
    uint8_t text[40];
    memset(text, 'x', sizeof text);
    for (size_t c = 0; c < sizeof foreign / sizeof foreign[0]; ++c) {
        scenario = foreign[c].name;
        qrb_info info;
        memset(&info, 0x7F, sizeof info);
        CHECK(qrb_describe(text, foreign[c].size, &info) == foreign[c].status);
        CHECK(info.recognition == foreign[c].recognition && info.width == 0 && info.file_bytes == 0);
        memset(image, 0x55, sizeof image);
        CHECK(qrb_decode(text, foreign[c].size, image, 0, sizeof image, NULL, &result) == foreign[c].status);
        CHECK(result.status == (int32_t)foreign[c].status && result.rows_delivered == 0 && result.rows_expected == 0);
        CHECK(image[0] == 0x55 && image[sizeof image - 1] == 0x55);
    }

    /* A buffer one byte short, a stride narrower than the row, unknown flags. */
    scenario = "refused arguments";
    memset(image, 0x55, sizeof image);
    CHECK(qrb_decode(file, size, image, 0, sizeof image - 1, NULL, &result) == QRB_BUFFER_TOO_SMALL);
    CHECK(result.rows_expected == height && result.rows_delivered == 0);
    CHECK(qrb_decode(file, size, image, width / 8 - 1, sizeof image, NULL, NULL) == QRB_BAD_ARGUMENT);
    const qrb_decode_options unknownFlag = withFlags(4u);
    CHECK(qrb_decode(file, size, image, 0, sizeof image, &unknownFlag, NULL) == QRB_BAD_ARGUMENT);
    CHECK(qrb_decode(file, size, NULL, 0, sizeof image, NULL, NULL) == QRB_BAD_ARGUMENT);
    CHECK(image[0] == 0x55 && image[sizeof image - 1] == 0x55);
    CHECK(qrb_decode_size(file, size, width / 8 - 1, NULL, NULL, NULL) == QRB_BAD_ARGUMENT);
    CHECK(qrb_describe(NULL, 24, NULL) == QRB_BAD_ARGUMENT);

    /* The first bytes of a file: a QRB header begun, whole, or one no header begins with. */
    scenario = "recognition from the first bytes";
    static const struct {
        const char* name;
        size_t size;
        int damage; /* -1: none; else the byte set to 'x' */
        qrb_recognition expected;
    } starts[] = {
        {"nothing", 0, -1, QRB_TOO_SHORT},
        {"the magic's first byte", 1, -1, QRB_TOO_SHORT},
        {"twenty bytes", 20, -1, QRB_TOO_SHORT},
        {"byte 20 too", 21, -1, QRB_TOO_SHORT},
        {"a whole header", QRB_HEADER_SIZE, -1, QRB_RECOGNISED},
        {"another magic, one byte", 1, 0, QRB_NOT_RECOGNISED},
        {"another magic, ten bytes", 10, 3, QRB_NOT_RECOGNISED},
        {"byte 20 not 1", 21, 20, QRB_NOT_RECOGNISED},
        {"byte 20 not 1, whole", QRB_HEADER_SIZE, 20, QRB_NOT_RECOGNISED},
    };
    uint8_t start[QRB_HEADER_SIZE];
    for (size_t c = 0; c < sizeof starts / sizeof starts[0]; ++c) {
        scenario = starts[c].name;
        memcpy(start, file, sizeof start);
        if (starts[c].damage >= 0) {
            start[starts[c].damage] = 'x';
        }
        CHECK(qrb_recognise(start, starts[c].size) == starts[c].expected);
    }
    CHECK(qrb_recognise(file, size) == QRB_RECOGNISED);
    CHECK(qrb_recognise(NULL, 4) == QRB_NOT_RECOGNISED);
    CHECK(qrb_recognise((const uint8_t*)"VESKOCRDocume", 13) == QRB_NOT_RECOGNISED);
    qrb_free(file);

    qrb_encode_options options;
    qrb_encode_defaults(&options);
    options.orientation = 2;
    uint8_t* none = (uint8_t*)1;
    qrb_encode_result encoded;
    CHECK(qrb_encode(source, width, height, 0, &options, &none, &size, &encoded) == QRB_BAD_OPTIONS);
    CHECK(none == NULL && size == 0);
    CHECK(encoded.status == QRB_BAD_OPTIONS && strstr(encoded.message, "not 2") != NULL);
    CHECK(qrb_encode(source, 0, height, 0, NULL, &none, &size, &encoded) == QRB_BAD_SIZE);
    CHECK(strcmp(encoded.message, "width and height must be 1 to 65,535 pixels, not 0 x 200") == 0);
    CHECK(qrb_encode(source, QRB_MAX_SIDE + 1, 1, 0, NULL, &none, &size, NULL) == QRB_BAD_SIZE);
    CHECK(qrb_encode(source, width, height, 1, NULL, &none, &size, NULL) == QRB_BAD_ARGUMENT);
    qrb_free(NULL);
}

/* The reserved words: zero from the library, and an option it does not know refused. */
static void roomToGrow(void)
{
    scenario = "reserved words";
    qrb_encode_options options;
    memset(&options, 0x5A, sizeof options);
    qrb_encode_defaults(&options);
    int set = 0;
    for (size_t i = 0; i < sizeof options.reserved / sizeof options.reserved[0]; ++i) {
        set += options.reserved[i] != 0;
    }
    CHECK(set == 0);

    uint8_t source[kRowBytes * kHeight];
    makePattern(source, kWidth, kHeight, kRowBytes);
    uint8_t* file = NULL;
    size_t size = 0;
    options.reserved[6] = 1;
    CHECK(qrb_encode(source, kWidth, kHeight, 0, &options, &file, &size, NULL) == QRB_BAD_OPTIONS);
    CHECK(file == NULL);
    options.reserved[6] = 0;
    CHECK(qrb_encode(source, kWidth, kHeight, 0, &options, &file, &size, NULL) == QRB_OK);

    /* Decode options: the defaults, and a reserved word set refused. */
    qrb_decode_options decodeOptions;
    memset(&decodeOptions, 0x5A, sizeof decodeOptions);
    qrb_decode_defaults(&decodeOptions);
    CHECK(decodeOptions.flags == 0 && decodeOptions.max_pixels == QRB_DEFAULT_MAX_PIXELS);
    set = decodeOptions.reserved0 != 0;
    for (size_t i = 0; i < sizeof decodeOptions.reserved / sizeof decodeOptions.reserved[0]; ++i) {
        set += decodeOptions.reserved[i] != 0;
    }
    CHECK(set == 0);
    uint8_t image[kRowBytes * kHeight];
    decodeOptions.reserved[7] = 1;
    qrb_decode_result result;
    memset(&result, 0x5A, sizeof result);
    CHECK(qrb_decode(file, size, image, 0, sizeof image, &decodeOptions, &result) == QRB_BAD_OPTIONS);
    CHECK(result.status == QRB_BAD_OPTIONS && result.rows_expected == 0);
    CHECK(qrb_decode(file, size, image, 0, sizeof image, NULL, &result) == QRB_OK);
    set = 0;
    for (size_t i = 0; i < sizeof result.reserved / sizeof result.reserved[0]; ++i) {
        set += result.reserved[i] != 0;
    }
    CHECK(set == 0);

    qrb_info info;
    memset(&info, 0x5A, sizeof info);
    CHECK(qrb_describe(file, size, &info) == QRB_OK);
    set = 0;
    for (size_t i = 0; i < sizeof info.reserved / sizeof info.reserved[0]; ++i) {
        set += info.reserved[i] != 0;
    }
    CHECK(set == 0);
    qrb_free(file);
}

/* Rows handed out one by one: counted, and the decode stopped at the row asked for. */
struct RowCount {
    uint32_t rows;
    uint32_t stopAfter;
    int inOrder;
};

static int countRow(void* context, const qrb_row* row)
{
    struct RowCount* count = context;
    count->inOrder = count->inOrder && row->index == count->rows && row->bytes == kRowBytes;
    ++count->rows;
    return count->rows != count->stopAfter;
}

/* The pixel limit, rows one by one, a decode over its own file, coded data left unread,
 * and an encode of a bitmap whose 1 is black into a file whose 0 is. */
static void optionsRowsAndGuards(void)
{
    uint8_t source[kRowBytes * kHeight];
    makePattern(source, kWidth, kHeight, kRowBytes);
    uint8_t* file = NULL;
    size_t size = 0;
    CHECK(qrb_encode(source, kWidth, kHeight, 0, NULL, &file, &size, NULL) == QRB_OK);
    uint8_t image[kRowBytes * kHeight];

    scenario = "pixel limit";
    qrb_decode_options options = withFlags(0);
    options.max_pixels = (uint64_t)kWidth * kHeight - 1;
    size_t bytes = 0;
    CHECK(qrb_decode_size(file, size, 0, &options, NULL, &bytes) == QRB_TOO_LARGE && bytes == 0);
    qrb_decode_result result;
    memset(image, 0x55, sizeof image);
    CHECK(qrb_decode(file, size, image, 0, sizeof image, &options, &result) == QRB_TOO_LARGE);
    CHECK(result.rows_expected == kHeight && result.rows_delivered == 0 && image[0] == 0x55);
    options.max_pixels = (uint64_t)kWidth * kHeight;
    CHECK(qrb_decode(file, size, image, 0, sizeof image, &options, &result) == QRB_OK);
    options.max_pixels = 0;
    CHECK(qrb_decode(file, size, image, 0, sizeof image, &options, &result) == QRB_OK);

    scenario = "rows one by one";
    struct RowCount count = {0, 0, 1};
    CHECK(qrb_decode_rows(file, size, NULL, countRow, &count, &result) == QRB_OK);
    CHECK(count.rows == kHeight && count.inOrder && result.rows_delivered == kHeight);
    struct RowCount stopped = {0, 3, 1};
    CHECK(qrb_decode_rows(file, size, NULL, countRow, &stopped, &result) == QRB_STOPPED);
    CHECK(stopped.rows == 3 && result.status == QRB_STOPPED && result.rows_delivered == 3);
    CHECK(qrb_decode_rows(file, size, NULL, NULL, NULL, &result) == QRB_BAD_ARGUMENT);

    scenario = "decode over its own file";
    uint8_t* both = malloc(size + sizeof image);
    memcpy(both, file, size);
    CHECK(qrb_decode(both, size, both, 0, size + sizeof image, NULL, &result) == QRB_BAD_ARGUMENT);
    CHECK(qrb_decode(both, size, both + size - 1, 0, sizeof image, NULL, NULL) == QRB_BAD_ARGUMENT);
    CHECK(memcmp(both, file, size) == 0);
    CHECK(qrb_decode(both, size, both + size, 0, sizeof image, NULL, NULL) == QRB_OK);
    free(both);

    scenario = "coded data left unread";
    uint8_t* longer = malloc(size + 16);
    memcpy(longer, file, size);
    memset(longer + size, 0xA5, 16);
    CHECK(qrb_decode(longer, size + 16, image, 0, sizeof image, NULL, &result) == QRB_OK);
    CHECK(result.suspect == 1 && result.coded_bytes == size + 16 - QRB_HEADER_SIZE);
    CHECK(result.coded_bytes - result.coded_bytes_read > QRB_SUSPECT_UNREAD_BYTES);
    char words[160];
    char expected[160];
    snprintf(expected, sizeof expected,
             "suspect: decoded whole, but %u of %u bytes of coded data were left unread after its last row",
             (unsigned)(result.coded_bytes - result.coded_bytes_read), (unsigned)result.coded_bytes);
    qrb_result_text(&result, words, sizeof words);
    CHECK(strcmp(words, expected) == 0);
    CHECK(qrb_decode(longer, size + 1, image, 0, sizeof image, NULL, &result) == QRB_OK && result.suspect == 0);
    qrb_result_text(&result, words, sizeof words);
    CHECK(strcmp(words, "done") == 0);
    free(longer);

    scenario = "encode black is one";
    qrb_encode_options encode;
    qrb_encode_defaults(&encode);
    encode.one_is_black = 0;
    encode.flags = QRB_ENCODE_BLACK_IS_ONE;
    uint8_t* turned = NULL;
    size_t turnedSize = 0;
    CHECK(qrb_encode(source, kWidth, kHeight, 0, &encode, &turned, &turnedSize, NULL) == QRB_OK);
    qrb_info info;
    CHECK(qrb_describe(turned, turnedSize, &info) == QRB_OK && info.one_is_black == 0);
    const qrb_decode_options blackIsOne = withFlags(QRB_DECODE_BLACK_IS_ONE);
    CHECK(qrb_decode(turned, turnedSize, image, 0, sizeof image, &blackIsOne, NULL) == QRB_OK);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            wrong += pixelAt(image, kRowBytes, x, y) != patternPixel(x, y);
        }
    }
    CHECK(wrong == 0);
    qrb_free(turned);
    encode.flags = 2u;
    CHECK(qrb_encode(source, kWidth, kHeight, 0, &encode, &turned, &turnedSize, NULL) == QRB_BAD_OPTIONS);
    CHECK(turned == NULL);
    qrb_free(file);
}

static void texts(void)
{
    scenario = "texts";
    for (int a = QRB_OK; a <= QRB_STATUS_LAST; ++a) {
        const char* text = qrb_status_text((qrb_status)a);
        CHECK(text != NULL && text[0] != '\0');
        CHECK(strcmp(qrb_status_name((qrb_status)a), "UNKNOWN") != 0);
        for (int b = QRB_OK; b < a; ++b) {
            CHECK(strcmp(text, qrb_status_text((qrb_status)b)) != 0);
            CHECK(strcmp(qrb_status_name((qrb_status)a), qrb_status_name((qrb_status)b)) != 0);
        }
    }
    CHECK(strcmp(qrb_status_text(QRB_TRUNCATED), "coded data end early") == 0);
    CHECK(strcmp(qrb_status_name(QRB_TRUNCATED), "TRUNCATED") == 0);
    CHECK(strcmp(qrb_status_name((qrb_status)(QRB_STATUS_LAST + 1)), "UNKNOWN") == 0);
    CHECK(strcmp(qrb_status_name((qrb_status)-1), "UNKNOWN") == 0);
    CHECK(strcmp(qrb_orientation_text(1), "stored top-down") == 0);
    CHECK(strcmp(qrb_orientation_text(4), "stored bottom-up") == 0);
    CHECK(strcmp(qrb_orientation_text(7), "not an orientation code") == 0);
    char version[32];
    snprintf(version, sizeof version, "%d.%d.%d", QRB_VERSION_MAJOR, QRB_VERSION_MINOR, QRB_VERSION_PATCH);
    CHECK(strcmp(qrb_version(), version) == 0 && strcmp(QRB_VERSION_STRING, version) == 0);
}

int main(void)
{
    roundTrips();
    damagedAndForeignFiles();
    roomToGrow();
    optionsRowsAndGuards();
    texts();
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    puts("C API: all checks passed");
    return 0;
}
