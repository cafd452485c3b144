/* Describes and decodes one QRB file from C99 with nothing but the installed qrb/qrb.h and
 * library, and prints what it found. */

#include <qrb/qrb.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: consumer FILE.qrb\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (in == NULL) {
        perror(argv[1]);
        return 2;
    }
    static uint8_t file[1 << 20];
    const size_t size = fread(file, 1, sizeof file, in);
    fclose(in);
    qrb_info info;
    if (qrb_describe(file, size, &info) != QRB_OK) {
        printf("not a QRB file\n");
        return 1;
    }
    size_t bytes = 0;
    qrb_decode_size(file, size, 0, NULL, NULL, &bytes);
    uint8_t* pixels = malloc(bytes);
    qrb_decode_result result;
    const qrb_status status = qrb_decode(file, size, pixels, 0, bytes, NULL, &result);
    printf("qrb %s: %u x %u, %s, %u rows\n", qrb_version(), (unsigned)info.width, (unsigned)info.height,
           qrb_status_text(status), (unsigned)result.rows_delivered);
    free(pixels);
    return status == QRB_OK ? 0 : 1;
}
