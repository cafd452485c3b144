// Writes one of the texts made from qrbtool's option table: "qrbtool.1" (the manual page)
// or "qrbtool.bash" (the bash completion), into OUT.

#include "qrbtool_manual.hpp"

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    const std::string_view what = argc == 3 ? argv[1] : "";
    std::string text;
    if (what == "qrbtool.1") {
        text = qrbman::qrbtoolManual();
    } else if (what == "qrbtool.bash") {
        text = qrbman::qrbtoolCompletion();
    } else {
        std::fputs("usage: qrb_manuals qrbtool.1|qrbtool.bash OUT\n", stderr);
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "qrb_manuals: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
