// qrbtool bench: one line per file and the summary line, whose sums must agree with them.

#include "test_support.hpp"
#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <cstdio>
#include <optional>
#include <sstream>

namespace qrbtool::test {
namespace {

using qrb::test::testdata;
using qrb::test::textLines;

std::string file(const std::string& name) { return testdata("conformance/files/" + name).string(); }

struct FileLine {
    std::string name;
    unsigned width = 0, height = 0, runs = 0;
    double megapixels = 0, bestMs = 0, medianMs = 0, rate = 0;
};

// "NAME: W x H, P Mpx, N runs, best B ms, median M ms, R Mpx/s"; nothing if it is not one.
std::optional<FileLine> parseFileLine(const std::string& line)
{
    const auto colon = line.find(": ");
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    FileLine parsed;
    parsed.name = line.substr(0, colon);
    char tail[16] = {};
    const int fields = std::sscanf(line.c_str() + colon + 2, "%u x %u, %lf Mpx, %u runs, best %lf ms, median %lf ms, %lf %15s",
                                   &parsed.width, &parsed.height, &parsed.megapixels, &parsed.runs, &parsed.bestMs,
                                   &parsed.medianMs, &parsed.rate, tail);
    if (fields != 8 || std::string(tail) != "Mpx/s") {
        return std::nullopt;
    }
    return parsed;
}

struct TotalLine {
    unsigned files = 0;
    double megapixels = 0, bestMs = 0, medianMs = 0;
};

// Exactly "total: F files, P Mpx, best B ms, median M ms".
std::optional<TotalLine> parseTotalLine(const std::string& line)
{
    TotalLine parsed;
    int end = 0;
    const int fields = std::sscanf(line.c_str(), "total: %u files, %lf Mpx, best %lf ms, median %lf ms%n", &parsed.files,
                                   &parsed.megapixels, &parsed.bestMs, &parsed.medianMs, &end);
    if (fields != 4 || static_cast<std::size_t>(end) != line.size()) {
        return std::nullopt;
    }
    return parsed;
}

TEST(QrbtoolBench, PerFileLinesThenTheTotalOfTheirBestAndMedianTimes)
{
    const ToolRun run =
        runTool({"bench", "--repeat", "4", file("page-rose-dither-mw2.qrb"), file("page-tasn1-01-mw0.qrb")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = textLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    double best = 0;
    double median = 0;
    double megapixels = 0;
    const std::string names[] = {file("page-rose-dither-mw2.qrb"), file("page-tasn1-01-mw0.qrb")};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto line = parseFileLine(lines[i]);
        ASSERT_TRUE(line) << lines[i];
        EXPECT_EQ(line->name, names[i]);
        EXPECT_EQ(line->runs, 4u);
        EXPECT_LE(line->bestMs, line->medianMs);
        EXPECT_GT(line->bestMs, 0);
        EXPECT_NEAR(line->rate, line->megapixels / (line->bestMs / 1000), line->rate * 0.01 + 0.1);
        best += line->bestMs;
        median += line->medianMs;
        megapixels += line->megapixels;
    }
    const auto total = parseTotalLine(lines[2]);
    ASSERT_TRUE(total) << lines[2];
    EXPECT_EQ(total->files, 2u);
    EXPECT_NEAR(total->megapixels, 560.0 * 368 / 1e6 + 2550.0 * 3300 / 1e6, 0.001);
    EXPECT_NEAR(total->megapixels, megapixels, 0.002);
    // Each figure is rounded to a microsecond before it is printed.
    EXPECT_NEAR(total->bestMs, best, 0.002);
    EXPECT_NEAR(total->medianMs, median, 0.002);
}

TEST(QrbtoolBench, DamagedAndMissingFilesAreReportedAndLeftOutOfTheTotal)
{
    const ToolRun run = runTool({"bench", "--repeat", "2", file("trunc-page-rose-dither-mw0-600.qrb"),
                                 file("syn-antidiag-w1-h4-mw0.qrb"), file("no-such.qrb")});
    EXPECT_EQ(run.status, 1);
    const auto lines = textLines(run.out);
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
    const auto started = std::chrono::steady_clock::now();
    const ToolRun run = runTool({"bench", file("syn-antidiag-w33-h10-mw2.qrb")});
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(run.status, 0) << run.err;
    const auto line = parseFileLine(textLines(run.out).at(0));
    ASSERT_TRUE(line) << run.out;
    EXPECT_GE(line->runs, 3u);
    // It keeps decoding until about a second has passed; only that lower bound holds
    // whatever else the machine is doing.
    EXPECT_GE(elapsed, std::chrono::milliseconds(900)) << run.out;
}

} // namespace
} // namespace qrbtool::test
