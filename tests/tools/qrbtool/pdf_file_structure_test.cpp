// The PDF/A file-structure check itself: a small hand-made file keeps every rule, and each
// way of breaking one is reported under its clause.

#include "pdf_file_structure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace qrb::test {
namespace {

// The parts of a one-page file; offsets and the cross-reference table are computed.
struct Fixture {
    std::string header = "%PDF-1.7\n%\xBF\xF7\xA2\xFE\n";
    std::string stream = "<< /Length 10 >>\nstream\nBT 3 Tr\nET\nendstream\n";
    std::string objectHeader = "4 0 obj\n";
    std::string subsection = "0 5\n";
    std::string trailerExtra = " /ID [<00><00>]";
    std::string tail = "%%EOF\n";
    long shiftObject4 = 0;  // added to object 4's offset in the table
};

std::string fileOf(const Fixture& f)
{
    const std::string objects[] = {
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>\nendobj\n",
        f.objectHeader + f.stream + "endobj\n",
    };
    std::string file = f.header;
    std::string table = "xref\n" + f.subsection + "0000000000 65535 f \n";
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010ld 00000 n \n",
                      static_cast<long>(file.size()) + (i == 3 ? f.shiftObject4 : 0));
        table += entry;
        file += objects[i];
    }
    const std::size_t xref = file.size();
    return file + table + "trailer\n<< /Size 5 /Root 1 0 R" + f.trailerExtra + " >>\nstartxref\n" +
           std::to_string(xref) + "\n" + f.tail;
}

TEST(PdfFileStructure, AWellMadeFileKeepsEveryRule)
{
    EXPECT_EQ(pdfFileStructureFaults(fileOf({})), std::vector<std::string>{});
    Fixture crlf;
    crlf.stream = "<< /Length 10 >>\nstream\r\nBT 3 Tr\nET\r\nendstream\r\n";
    crlf.tail = "%%EOF";
    EXPECT_EQ(pdfFileStructureFaults(fileOf(crlf)), std::vector<std::string>{});
}

TEST(PdfFileStructure, EachBrokenRuleIsNamedByItsClause)
{
    struct Case {
        const char* what;
        void (*breakIt)(Fixture&);
        const char* fault;
    };
    const Case cases[] = {
        {"endstream right after the data", [](Fixture& f) { f.stream = "<< /Length 10 >>\nstream\nBT 3 Tr\nETendstream\n"; },
         "6.1.7.1: object 4: endstream not after an end of line"},
        {"a /Length past the data", [](Fixture& f) { f.stream = "<< /Length 14 >>\nstream\nBT 3 Tr\nET\nendstream\n"; },
         "6.1.7.1: object 4: /Length 14 does not end at the end of line before endstream"},
        {"stream and a CR alone", [](Fixture& f) { f.stream = "<< /Length 10 >>\nstream\rBT 3 Tr\nET\nendstream\n"; },
         "6.1.7.1: object 4: stream not followed by CR LF or LF"},
        {"an external stream", [](Fixture& f) { f.stream = "<< /Length 10 /F (x) >>\nstream\nBT 3 Tr\nET\nendstream\n"; },
         "6.1.7.1: object 4: the stream dictionary has /F, /FFilter or /FDecodeParms"},
        {"no binary comment", [](Fixture& f) { f.header = "%PDF-1.7\n%abcd\n"; },
         "6.1.2: the comment after the header does not start with four bytes above 127"},
        {"no /ID", [](Fixture& f) { f.trailerExtra = ""; }, "6.1.3: the trailer has no /ID"},
        {"encrypted", [](Fixture& f) { f.trailerExtra += " /Encrypt 9 0 R"; }, "6.1.3: the trailer has /Encrypt"},
        {"bytes after %%EOF", [](Fixture& f) { f.tail = "%%EOF\n\n"; },
         "6.1.3: bytes after %%EOF other than one end of line"},
        {"two spaces in a subsection header", [](Fixture& f) { f.subsection = "0  5\n"; },
         "6.1.4: a subsection header is not two numbers one space apart on a line of their own"},
        {"an offset that misses its object", [](Fixture& f) { f.shiftObject4 = 2; },
         "6.1.9: object 4: its offset is not at the start of a line"},
        {"two spaces before obj", [](Fixture& f) { f.objectHeader = "4 0  obj\n"; },
         "6.1.9: object 4: not \"4 G obj\" with single spaces at its offset"},
        {"obj and the dictionary on one line", [](Fixture& f) { f.objectHeader = "4 0 obj "; },
         "6.1.9: object 4: obj not followed by an end of line"},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.breakIt(f);
        const auto faults = pdfFileStructureFaults(fileOf(f));
        EXPECT_TRUE(std::find(faults.begin(), faults.end(), c.fault) != faults.end())
            << c.what << ": " << ::testing::PrintToString(faults);
    }
}

} // namespace
} // namespace qrb::test
