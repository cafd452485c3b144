#pragma once
// Comparing host-contract traces line by line, with the first difference in the message.

#include <gtest/gtest.h>

#include <string>

namespace qrb::test {

// The conformance rule: every line equal, except that the model blocks (allocations 2 to
// 25 of a load) may be larger than the record sizes the expected trace shows.
::testing::AssertionResult tracesAgree(const std::string& actual, const std::string& expected);

// Every line equal.
::testing::AssertionResult tracesEqual(const std::string& actual, const std::string& expected);

} // namespace qrb::test
