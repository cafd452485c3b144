// qrbtrace as a program: the same trace as the in-process run, and its refusals.

#include "qrbtrace/trace_run.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qrb {
namespace {

struct Outcome {
    int status;
    std::string out;
};

Outcome run(const std::string& arguments)
{
    const std::string command = std::string(QRBTRACE) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    Outcome result{-1, {}};
    if (pipe == nullptr) {
        return result;
    }
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        result.out.append(chunk, n);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(QrbtraceCli, PrintsTheTraceOfTheFileUnderTheScenario)
{
    const auto path = test::testdata("conformance/files/page-rose-dither-mw2.qrb");
    const Outcome traced = run(path.string() + " --read-chunk 300 --fail-alloc 28 --user 1f");
    ASSERT_EQ(traced.status, 0);
    trace::Scenario scenario;
    scenario.readChunk = 300;
    scenario.failAlloc = 28;
    scenario.user = 0x1f;
    EXPECT_EQ(traced.out, trace::traceFile(test::readFile(path), scenario));
}

TEST(QrbtraceCli, RefusesBadOptionsAndMissingFiles)
{
    const auto path = test::testdata("conformance/files/page-rose-dither-mw2.qrb").string();
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run(path + " --read-chunk").status, 2);
    EXPECT_EQ(run(path + " --desc-height x").status, 2);
    EXPECT_EQ(run(path + " --bogus 1").status, 2);
    EXPECT_EQ(run(path + ".missing").status, 1);
}

} // namespace
} // namespace qrb
