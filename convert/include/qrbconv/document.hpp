#pragma once
// Many QRB files made one document, a page each in the order given: a PDF or a multi-page
// TIFF. Pages are decoded, coded and recognised on many threads and written into the
// output in order, so memory holds a few pages a thread, never the document.

#include "qrbconv/error.hpp"
#include "qrbconv/page.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qrbconv {

// Where a conversion of many files tells what happens: a line for each failure as it is
// found and for the result, each file done, and the end of the files (a progress bar
// clears itself there). Calls may come from any thread.
class Progress {
public:
    virtual ~Progress() = default;
    // The files planned, before the first is done; `many`: more than one, or from folders.
    virtual void begin(std::size_t /*total*/, bool /*many*/) {}
    virtual void report(const std::string& line) = 0;
    virtual void advance() = 0;
    virtual void finish() = 0;
};

struct DocumentJob {
    std::vector<std::string> inputs;  // a page each, in this order
    // Each input's path below the folder it was found in (PageSourceFile::name); empty:
    // their base names.
    std::vector<std::string> names;
    std::string output;
    PageOptions page;  // format: PDF or TIFF
    // Pages decoded, coded and recognised on this many threads, written in order.
    unsigned threads = 1;
    // The recognised text's side output (with OCR), and the folder below which it follows
    // no link; none when empty.
    std::string text;
    std::string textWithin;
    // The output folder the output lies in, below which no link is followed; empty with -o.
    std::string within = {};
    // The recognised pages' ALTO and hOCR side outputs (with OCR), each below its folder in
    // page.pdf; none when empty.
    std::string alto = {};
    std::string hocr = {};
};

// Reports each failed page as it is found, then a line for the document. Without
// keepPartial any failed page means nothing is written; with it, damaged pages keep their
// recovered rows and inputs that give no page at all (not QRB, unreadable) are left out
// and named. Nothing when every page was written; else the kind of the first failed input.
std::optional<ErrorKind> convertDocument(const DocumentJob& job, Progress& progress);

} // namespace qrbconv
