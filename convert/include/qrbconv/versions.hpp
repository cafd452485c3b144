#pragma once
// The versions of the libraries the conversion runs on, for --version.

#include <string>

namespace qrbconv {

// "libpng 1.6.39, libtiff 4.5.0, libqpdf 11.3.0"
std::string dependencyVersions();

} // namespace qrbconv
