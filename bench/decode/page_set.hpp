#pragma once
// The benchmark's pages: gzip-compressed binary PBM (P4, 1 = black) read from one folder.

#include "qrb/bitmap.hpp"

#include <string>
#include <vector>

namespace qrb::bench {

struct Page {
    std::string name;  // the file name without .pbm.gz
    Bitmap image;      // bits past the width cleared
};

// Every *.pbm.gz of `folder`, in name order. Empty, with `error` set, when the folder
// holds none or a page cannot be read.
std::vector<Page> loadPages(const std::string& folder, std::string& error);

} // namespace qrb::bench
