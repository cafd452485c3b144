// qrbtrace as a program: the same trace as the in-process run, and its refusals.

#include "qrbtrace/trace_run.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qrb {
namespace {

using Outcome = test::CommandRun;

Outcome run(const std::string& arguments)
{
    return test::runCommand(std::string(QRBTRACE) + " " + arguments + " 2>/dev/null");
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
