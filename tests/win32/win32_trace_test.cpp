// The filter DLL under Wine, driven through our stand-in kernel: its trace of every
// conformance case against the expected trace, its traces of the page files and samples
// against qrbtrace's, the load hook, and its life cycle as a library. All traces come from
// the one Wine run of the test host that the win32_wine_run test makes.

#include "conformance_cases.hpp"
#include "host_output.hpp"
#include "test_support.hpp"
#include "trace_agreement.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace qrb::test {
namespace {

const std::filesystem::path kWineOut = QRB_WINE_OUT;
const std::filesystem::path kSourceDir = QRB_SOURCE_DIR;

// The Wine run's output; null (and the test fails) when the run left none.
const HostOutput* wineRun()
{
    static const std::optional<HostOutput> output = readHostOutput(kWineOut / "traces.txt");
    return output ? &*output : nullptr;
}

#define ASSERT_WINE_RUN()                                                                          \
    ASSERT_NE(wineRun(), nullptr) << "no output of the Wine run in " << kWineOut                    \
                                  << ": the win32_wine_run test failed or did not run"

// A trace of the DLL by case name.
::testing::AssertionResult dllTrace(const std::string& name, std::string& trace)
{
    const auto found = wineRun()->traces.find(name);
    if (found == wineRun()->traces.end()) {
        return ::testing::AssertionFailure() << "the Wine run has no trace of case " << name;
    }
    trace = found->second;
    return ::testing::AssertionSuccess();
}

TEST(Win32Filter, PassesItsOwnAddressToTheLoadHookAndReturnsItsResult)
{
    ASSERT_WINE_RUN();
    EXPECT_EQ(wineRun()->head, std::vector<std::string>{"hook ok ret=1402"});
}

TEST(Win32Filter, UnloadsReloadsAndAcceptsEveryNotification)
{
    ASSERT_WINE_RUN();
    const std::vector<std::string> steps{"unload ok", "reload ok", "thread ok", "notifications ok", "unload ok"};
    EXPECT_EQ(wineRun()->lifecycle, steps);
    EXPECT_TRUE(wineRun()->ended);
}

// Every conformance case, against its expected trace.
class Win32Conformance : public ::testing::TestWithParam<ConformanceCase> {};

TEST_P(Win32Conformance, DllTraceAgreesWithExpected)
{
    const ConformanceCase& c = GetParam();
    if (disputedCases().count(c.name) != 0) {
        GTEST_SKIP() << "disputed case, listed in testdata/disputed-cases.txt";
    }
    ASSERT_WINE_RUN();
    std::string trace;
    ASSERT_TRUE(dllTrace(c.name, trace));
    const auto expected = readFile(testdata("conformance/" + c.trace));
    EXPECT_TRUE(tracesAgree(trace, std::string(expected.begin(), expected.end())));
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32Conformance, ::testing::ValuesIn(conformanceCases()), caseTestName);

// qrbtrace's output for a file under scenario options, or a failure.
::testing::AssertionResult qrbtrace(const std::string& file, const std::string& options, std::string& trace)
{
    std::string command = "'" QRB_QRBTRACE "' '" + file + "'";
    for (const auto& word : splitWords(options, ' ')) {
        if (!word.empty()) {
            command += " '" + word + "'";
        }
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return ::testing::AssertionFailure() << "cannot run " << command;
    }
    trace.clear();
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        trace.append(buffer, n);
    }
    const int status = pclose(pipe);
    if (status != 0) {
        return ::testing::AssertionFailure() << command << " failed (status " << status << ")";
    }
    return ::testing::AssertionSuccess();
}

// The page files of the conformance data and the samples, in the scenarios the Wine run
// traced them (their list is its qrbtrace-cases.tsv), against qrbtrace.
TEST(Win32Filter, DllTracesEqualQrbtracesForPagesAndSamples)
{
    ASSERT_WINE_RUN();
    std::ifstream list(kWineOut / "qrbtrace-cases.tsv");
    ASSERT_TRUE(list) << "no list of qrbtrace cases in " << kWineOut;
    std::set<std::string> tracedByDefault;
    for (std::string line; std::getline(list, line);) {
        auto fields = tabFields(line);
        fields.resize(3);
        SCOPED_TRACE(fields[0]);
        std::string expected, actual;
        ASSERT_TRUE(qrbtrace(fields[1], fields[2], expected));
        ASSERT_TRUE(dllTrace(fields[0], actual));
        EXPECT_TRUE(tracesEqual(actual, expected));
        if (fields[2].empty()) {
            tracedByDefault.insert(std::filesystem::path(fields[1]).lexically_relative(kSourceDir).generic_string());
        }
    }

    // Every page file and every sample was among them.
    std::set<std::string> wanted;
    for (const auto& [folder, prefix] : {std::pair{kSourceDir / "testdata/conformance/files", std::string("page-")},
                                         std::pair{kSourceDir / "samples", std::string()}}) {
        if (!std::filesystem::is_directory(folder)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".qrb" && name.rfind(prefix, 0) == 0) {
                wanted.insert(entry.path().lexically_relative(kSourceDir).generic_string());
            }
        }
    }
    EXPECT_FALSE(wanted.empty());
    for (const auto& file : wanted) {
        EXPECT_EQ(tracedByDefault.count(file), 1u) << file << " was not traced under Wine";
    }
}

} // namespace
} // namespace qrb::test
