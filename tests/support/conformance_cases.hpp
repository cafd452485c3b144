#pragma once
// The conformance cases of testdata/conformance/manifest.tsv, as the tests that run them
// (in-process and under Wine) read them.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace qrb::test {

struct ConformanceCase {
    std::string name;
    std::string file;     // relative to testdata/conformance/
    std::string options;  // scenario options, separated by spaces
    std::string trace;    // the expected trace
    std::string image;    // the expected PBM, empty when there is none
};

inline void PrintTo(const ConformanceCase& c, std::ostream* os) { *os << c.name; }

std::vector<ConformanceCase> conformanceCases();

// Cases listed in testdata/disputed-cases.txt, which the tests skip and name.
const std::set<std::string>& disputedCases();

// The case name made fit for a test name.
std::string caseTestName(const ::testing::TestParamInfo<ConformanceCase>& info);

// The tab-separated fields of a line, empty ones kept.
std::vector<std::string> tabFields(const std::string& line);

// `text` split at `separator`, empty parts dropped.
std::vector<std::string> splitWords(const std::string& text, char separator);

} // namespace qrb::test
