#pragma once
// The adaptive template pixels a page is coded with: the nominal ones unless others pay,
// as tried on a sample of the page's rows.

#include "formats/jbig2/generic_region.hpp"

namespace qrbconv::jbig2 {

struct AtChoice {
    AtPixels at;
    // What the whole page would code to with them, from the sample's size.
    std::size_t estimatedBytes;
};

// Each of the four pixels in turn moved to the place among a few that codes the sample
// smallest; the nominal template unless the sample then codes at least 3% smaller.
AtChoice chooseAt(const GenericSource& source);

} // namespace qrbconv::jbig2
