// qrbtool bench: one line per file and the summary line, whose sums must agree with them.

#include "test_support.hpp"
#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace qrbtool::test {
namespace {

using qrb::test::testdata;

std::string file(const std::string& name) { return testdata("conformance/files/" + name).string(); }

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(QrbtoolBench, PerFileLinesThenTheTotalOfTheirBestAndMedianTimes)
{
    const ToolRun run =
        runTool({"bench", "--repeat", "4", file("page-rose-dither-mw2.qrb"), file("page-tasn1-01-mw0.qrb")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    const std::regex perFile(R"((.+): (\d+) x (\d+), ([0-9.]+) Mpx, 4 runs, best ([0-9.]+) ms, median ([0-9.]+) ms, ([0-9.]+) Mpx/s)");
    double best = 0;
    double median = 0;
    double megapixels = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, perFile)) << lines[i];
        const double fileBest = std::stod(m[5]);
        const double fileMedian = std::stod(m[6]);
        EXPECT_LE(fileBest, fileMedian);
        EXPECT_GT(fileBest, 0);
        EXPECT_NEAR(std::stod(m[7]), std::stod(m[4]) / (fileBest / 1000), std::stod(m[7]) * 0.01 + 0.1);
        best += fileBest;
        median += fileMedian;
        megapixels += std::stod(m[4]);
    }
    EXPECT_EQ(lines[0].substr(0, lines[0].find(':')), file("page-rose-dither-mw2.qrb"));
    std::smatch m;
    const std::regex total(R"(total: 2 files, ([0-9]+\.[0-9]+) Mpx, best ([0-9]+\.[0-9]+) ms, median ([0-9]+\.[0-9]+) ms)");
    ASSERT_TRUE(std::regex_match(lines[2], m, total)) << lines[2];
    EXPECT_NEAR(std::stod(m[1]), 560.0 * 368 / 1e6 + 2550.0 * 3300 / 1e6, 0.001);
    EXPECT_NEAR(std::stod(m[1]), megapixels, 0.002);
    // Each figure is rounded to a microsecond before it is printed.
    EXPECT_NEAR(std::stod(m[2]), best, 0.002);
    EXPECT_NEAR(std::stod(m[3]), median, 0.002);
}

TEST(QrbtoolBench, DamagedAndMissingFilesAreReportedAndLeftOutOfTheTotal)
{
    const ToolRun run = runTool({"bench", "--repeat", "2", file("trunc-page-rose-dither-mw0-600.qrb"),
                                 file("syn-antidiag-w1-h4-mw0.qrb"), file("no-such.qrb")});
    EXPECT_EQ(run.status, 1);
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_TRUE(lines[1].starts_with("total: 1 files, 0.000 Mpx, best ")) << lines[1];
    EXPECT_NE(run.err.find("trunc-page-rose-dither-mw0-600.qrb: coded data end early: 11 of 368 rows recovered, the "
                           "last perhaps in part; not timed\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("no-such.qrb: no such file\n"), std::string::npos) << run.err;
}

TEST(QrbtoolBench, WithoutRepeatItRunsForAboutASecond)
{
    const ToolRun run = runTool({"bench", file("syn-antidiag-w33-h10-mw2.qrb")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::smatch m;
    const std::string first = linesOf(run.out).at(0);
    ASSERT_TRUE(std::regex_search(first, m, std::regex(R"((\d+) runs, best ([0-9.]+) ms, median ([0-9.]+) ms)")))
        << first;
    const double runs = std::stod(m[1]);
    EXPECT_GE(runs, 3);
    // The runs fill about a second: their median times their count is near it, allowing
    // for the time between runs and a loaded machine.
    EXPECT_GT(runs * std::stod(m[3]), 100.0) << first;
}

} // namespace
} // namespace qrbtool::test
