#pragma once
// The adaptive template pixels a page is coded with: the nominal ones unless others pay,
// as tried on a sample of the page's rows.

#include "formats/jbig2/generic_region.hpp"

namespace qrbconv::jbig2 {

// Each of the four pixels in turn moved to the place among a few that codes the sample
// smallest; the nominal template unless the sample then codes at least 3% smaller.
AtPixels chooseAt(const GenericSource& source);

} // namespace qrbconv::jbig2
