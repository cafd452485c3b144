/* The libvips programs' work, for the sanitizer build: Debian 12's vips, vipsheader and
 * vipsthumbnail hang in setlocale() before their first line when the sanitizer runtime is
 * preloaded, so an instrumented program of the same calls stands in for them there.
 *
 *   vips_run vips copy IN OUT          IN may be "stdin"
 *   vips_run vips magickload IN OUT
 *   vips_run vipsheader -a IN
 *   vips_run vipsthumbnail IN -s SIZE -o OUT
 *
 * Exit status 0 when the program would succeed, 1 with libvips's error on stderr. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vips/vips.h>

static int failed(void)
{
    fprintf(stderr, "%s", vips_error_buffer());
    return 1;
}

static VipsImage* open_image(const char* name)
{
    if (strcmp(name, "stdin") == 0) {
        VipsSource* source = vips_source_new_from_descriptor(0);
        VipsImage* image = source ? vips_image_new_from_source(source, "", NULL) : NULL;
        if (source) {
            g_object_unref(source);
        }
        return image;
    }
    return vips_image_new_from_file(name, NULL);
}

static void *print_field(VipsImage* image, const char* field, GValue* value, void* unused)
{
    char* text = NULL;
    (void) unused;
    if (G_VALUE_HOLDS_ENUM(value)) {  /* by its nickname, as vipsheader prints it */
        printf("%s: %s\n", field, vips_enum_nick(G_VALUE_TYPE(value), g_value_get_enum(value)));
    } else if (vips_image_get_as_string(image, field, &text) == 0) {
        printf("%s: %s\n", field, text);
        g_free(text);
    }
    return NULL;
}

int main(int argc, char** argv)
{
    VipsImage* image = NULL;
    if (VIPS_INIT(argv[0]) != 0) {
        return failed();
    }
    if (argc == 5 && strcmp(argv[1], "vips") == 0 && strcmp(argv[2], "copy") == 0) {
        image = open_image(argv[3]);
    } else if (argc == 5 && strcmp(argv[1], "vips") == 0 && strcmp(argv[2], "magickload") == 0) {
        if (vips_magickload(argv[3], &image, NULL) != 0) {
            image = NULL;
        }
    } else if (argc == 4 && strcmp(argv[1], "vipsheader") == 0 && strcmp(argv[2], "-a") == 0) {
        if ((image = open_image(argv[3])) == NULL) {
            return failed();
        }
        vips_image_map(image, print_field, NULL);
        g_object_unref(image);
        return 0;
    } else if (argc == 7 && strcmp(argv[1], "vipsthumbnail") == 0 && strcmp(argv[3], "-s") == 0 &&
               strcmp(argv[5], "-o") == 0) {
        if (vips_thumbnail(argv[2], &image, atoi(argv[4]), NULL) != 0) {
            image = NULL;
        }
    } else {
        fprintf(stderr, "vips_run: not a command it knows\n");
        return 2;
    }
    if (image == NULL || vips_image_write_to_file(image, argv[argc - 1], NULL) != 0) {
        return failed();
    }
    g_object_unref(image);
    return 0;
}
