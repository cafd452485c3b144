// The WIC codec under Wine, per bitness: what the WIC client found for each file of
// cases.tsv (run_wine_wic.sh ran it), against the expected PBM files and the library's
// own decode; DllCanUnloadNow; and the registry before, during and after registration.

#include "pages.hpp"
#include "qrb/decode.hpp"
#include "qrb/info.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qrb {
namespace {

const std::filesystem::path kSource = QRB_SOURCE_DIR;
const std::filesystem::path kWineOut = QRB_WIC_WINE_OUT;

struct WicCase {
    std::string name;
    std::string file;
    std::string kind;  // whole, damaged, not-claimed, too-large
    std::string expectedPbm;
};

std::vector<WicCase> wicCases()
{
    std::vector<WicCase> cases;
    std::ifstream in(kSource / "tests/wic/cases.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        fields.resize(4);
        cases.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return cases;
}

std::string readText(const std::filesystem::path& path)
{
    const auto bytes = test::readFile(path);
    return {bytes.begin(), bytes.end()};
}

// The client's report: the lines of each case, by name, and the lines after the cases.
struct Report {
    std::map<std::string, std::vector<std::string>> cases;
    std::vector<std::string> rest;
};

Report readReport(const std::filesystem::path& path)
{
    Report report;
    std::vector<std::string>* into = &report.rest;
    for (const std::string& line : test::textLines(readText(path))) {
        if (line.rfind("case ", 0) == 0) {
            into = &report.cases[line.substr(5)];
        } else if (line == "end") {
            into = &report.rest;
        } else {
            into->push_back(line);
        }
    }
    return report;
}

// The upright page as the library decodes it, 1 = black.
DecodeResult libraryDecode(const std::string& file, Bitmap& image)
{
    return decode(test::readFile(kSource / file), image, {.values = PixelValues::BlackIsOne});
}

Bitmap uprightPbm(const WicCase& c, bool bottomUp)
{
    const auto coded = test::loadPbm(kSource / c.expectedPbm);
    EXPECT_TRUE(coded) << c.expectedPbm;
    if (!coded || !bottomUp) {
        return coded.value_or(Bitmap{});
    }
    Bitmap upright(coded->width, coded->height);
    for (std::uint32_t y = 0; y < coded->height; ++y) {
        std::copy(coded->row(y).begin(), coded->row(y).end(), upright.row(coded->height - 1 - y).begin());
    }
    return upright;
}

// Every line the client prints for a page it decodes.
std::vector<std::string> decodedReport(const FileInfo& info, bool damaged, const DecodeResult& result)
{
    const std::string size = std::to_string(info.width) + " " + std::to_string(info.height);
    return {
        "capability 2 position 5",  // WICBitmapDecoderCapabilityCanDecodeAllImages
        "decoder 0x00000000",
        "container qrb",
        "decoder-name QRB Decoder",
        "decoder-mime image/x-qrb",
        "decoder-extensions .qrb",
        "frames 1",
        "frame 0x00000000",
        "frame-1 0x88982f62",  // WINCODEC_ERR_FRAMEMISSING
        "size " + size,
        "format blackwhite",
        "resolution 300 300",
        "resolution-configured 200 200",
        "palette ff000000 ffffffff",
        std::string("damaged ") + (damaged ? "yes" : "no"),
        "rows-decoded " + std::to_string(result.rowsDecoded),
        std::string("reason ") + statusText(result.status),  // the library's words
        std::string("suspect ") + (result.suspect ? "yes" : "no"),
        "metadata unknown-name 0x88982f40",  // WINCODEC_ERR_PROPERTYNOTFOUND
        "pixels 0x00000000",
        "rectangles ok",
        "refuse outside 0x80070057",  // E_INVALIDARG
        "refuse empty 0x80070057",
        "refuse negative 0x80070057",
        "refuse stride 0x80070057",
        "refuse buffer 0x88982f8c",  // WINCODEC_ERR_INSUFFICIENTBUFFER
        "bgra ok",
        "stream same",
    };
}

class WicUnderWine : public ::testing::TestWithParam<std::string> {
protected:
    std::filesystem::path out() const { return kWineOut / GetParam(); }
};

TEST_P(WicUnderWine, EachFileIsDecodedOrLeftAsItsKindSays)
{
    ASSERT_TRUE(std::filesystem::exists(out() / "report.txt")) << "no report: the wic_wine_run test failed";
    const Report report = readReport(out() / "report.txt");
    for (const WicCase& c : wicCases()) {
        SCOPED_TRACE(c.name);
        const auto found = report.cases.find(c.name);
        ASSERT_NE(found, report.cases.end());
        const std::vector<std::string>& lines = found->second;
        if (c.kind == "not-claimed") {
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[0], "capability 0 position 5");
            EXPECT_TRUE(lines[1] != "decoder 0x00000000" || (lines.size() == 3 && lines[2] == "container other"))
                << lines[1];
            continue;
        }
        if (c.kind == "too-large") {
            const std::vector<std::string> refused = {
                "capability 2 position 5", "decoder 0x00000000",      "container qrb", "decoder-name QRB Decoder", "decoder-mime image/x-qrb",
                "decoder-extensions .qrb", "frames 1",
                "frame 0x88982f51",  // WINCODEC_ERR_IMAGESIZEOUTOFRANGE
            };
            EXPECT_EQ(lines, refused);
            continue;
        }
        const Description info = describe(test::readFile(kSource / c.file));
        ASSERT_TRUE(info);
        Bitmap decoded;
        const DecodeResult result = libraryDecode(c.file, decoded);
        const bool damaged = c.kind == "damaged";
        ASSERT_EQ(result.complete(), !damaged) << statusText(result.status);
        EXPECT_EQ(lines, decodedReport(*info, damaged, result));
        const auto pixels = test::loadPbm(out() / "pixels" / (c.name + ".pbm"));
        ASSERT_TRUE(pixels);
        EXPECT_TRUE(*pixels == decoded);
        if (!damaged) {
            EXPECT_TRUE(*pixels == uprightPbm(c, info->storedBottomUp()));
        }
    }
}

TEST_P(WicUnderWine, DllCanUnloadNowSaysWhetherAnythingLives)
{
    const Report report = readReport(out() / "report.txt");
    EXPECT_EQ(report.rest, (std::vector<std::string>{
                               "unload before 0x00000000",
                               "unload factory 0x00000001",
                               "unload locked-and-decoder 0x00000001",
                               "unload locked 0x00000001",
                               "unload after 0x00000000",
                               "unload other-class 0x80040111",  // CLASS_E_CLASSNOTAVAILABLE
                               "done",
                           }));
}

// The keys under HKLM\Software that registration added.
std::vector<std::string> addedKeys(const std::string& before, const std::string& after)
{
    std::set<std::string> was;
    for (const std::string& line : test::textLines(before)) {
        if (line.rfind("[", 0) == 0) {
            was.insert(line);
        }
    }
    std::vector<std::string> added;
    for (const std::string& line : test::textLines(after)) {
        if (line.rfind("[", 0) == 0 && was.count(line) == 0) {
            added.push_back(line);
        }
    }
    std::sort(added.begin(), added.end());
    return added;
}

TEST_P(WicUnderWine, RegistersTheDecoderAndTheFileTypeAndUnregistersEveryKey)
{
    const std::string before = readText(out() / "registry-before.txt");
    const std::string registered = readText(out() / "registry-registered.txt");
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(readText(out() / "registry-after.txt") == before) << "regsvr32 /u left the registry changed";

    // The 32-bit DLL writes into the 32-bit view and leaves the shared file type alone.
    const bool x64 = GetParam() == "x86-64";
    const std::string classes = x64 ? "[HKEY_LOCAL_MACHINE\\Software\\Classes\\"
                                    : "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Wow6432Node\\";
    const std::string clsid = "{DF40DFF3-B28E-43D3-854B-AB8D6CE1D018}";
    const std::string decoder = "CLSID\\" + clsid;
    // Keys that hold only other keys (Formats, Patterns, ShellEx, ...) are not written down.
    std::vector<std::string> expected = {
        classes + "CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}\\Instance\\" + clsid + "]",
        classes + decoder + "]",
        classes + decoder + "\\Formats\\{6FDDC324-4E03-4BFE-B185-3D77768DC905}]",
        classes + decoder + "\\InprocServer32]",
        classes + decoder + "\\Patterns\\0]",
    };
    if (x64) {
        const std::string shell = "[HKEY_LOCAL_MACHINE\\Software\\Classes\\";
        const std::string thumbnails = "\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}]";
        expected.insert(expected.end(), {
                                            shell + ".qrb]",
                                            shell + ".qrb" + thumbnails,
                                            shell + "SystemFileAssociations\\.qrb\\ShellEx\\ContextMenuHandlers\\"
                                                    "ShellImagePreview]",
                                            shell + "SystemFileAssociations\\.qrb" + thumbnails,
                                        });
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(addedKeys(before, registered), expected);

    const std::string pattern = "\"Pattern\"=hex:56,45,53,4b,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,01";
    EXPECT_NE(registered.find(pattern), std::string::npos);
    EXPECT_EQ(registered.find("\".qrb\"=\"picture\"") != std::string::npos, x64);
}

INSTANTIATE_TEST_SUITE_P(Bitness, WicUnderWine, ::testing::Values("x86-64", "i686"));

} // namespace
} // namespace qrb
