#pragma once
// The file-structure rules of PDF/A (ISO 19005-2 6.1, the same in 19005-1 and -3) that the
// bytes alone show, checked without a PDF library: qpdf --check reads past most of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qrb::test {

// Each rule the file breaks, one line each naming its clause ("6.1.7.1: object 4: endstream
// not after an end of line"); empty when it keeps them all. It checks:
//   6.1.2   `%PDF-1.n` and an end of line, then a comment of at least four bytes above 127;
//   6.1.3   a trailer with an /ID and no /Encrypt; `startxref`, its offset and `%%EOF` on
//           lines of their own, nothing after `%%EOF` but one end of line;
//   6.1.4   `xref` and each subsection header ("0 12", one space) on lines of their own,
//           20-byte entries, each in-use entry the offset of its object;
//   6.1.7.1 `stream` followed by CR LF or LF, /Length the bytes up to the end of line
//           before `endstream`, no /F, /FFilter or /FDecodeParms;
//   6.1.9   `N G obj` with single spaces after an end of line, `obj` and `endobj` each
//           followed by an end of line.
// A file with a cross-reference stream or an incremental update is reported as such: the
// writer makes neither.
std::vector<std::string> pdfFileStructureFaults(std::string_view bytes);

// The same for a file, with its name in front of each line.
std::vector<std::string> pdfFileStructureFaultsIn(const std::filesystem::path& path);

// EXPECT_TRUE(keepsPdfFileStructure(pdf)): a failure lists the faults.
::testing::AssertionResult keepsPdfFileStructure(const std::filesystem::path& path);

} // namespace qrb::test
