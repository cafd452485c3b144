#include "qrbconv/versions.hpp"

#include <png.h>
#include <qpdf/QPDF.hh>
#include <tiffio.h>

namespace qrbconv {

namespace {

// libtiff's version text reads "LIBTIFF, Version 4.5.0\nCopyright ...".
std::string tiffVersion()
{
    const std::string text = TIFFGetVersion();
    const auto start = text.find("Version ");
    const auto from = start == std::string::npos ? 0 : start + 8;
    return text.substr(from, text.find('\n', from) - from);
}

} // namespace

std::string dependencyVersions()
{
    return std::string("libpng ") + png_get_libpng_ver(nullptr) + ", libtiff " + tiffVersion() + ", libqpdf " +
           QPDF::QPDFVersion();
}

} // namespace qrbconv
