#include "trace_agreement.hpp"

#include "test_support.hpp"

#include <algorithm>
#include <regex>
#include <vector>

namespace qrb::test {

namespace {

bool isLargerModelBlock(const std::string& actual, const std::string& expected)
{
    static const std::regex alloc(R"(alloc (\d+) -> (\d+))");
    std::smatch a, e;
    if (!std::regex_match(actual, a, alloc) || !std::regex_match(expected, e, alloc) || a[2] != e[2]) {
        return false;
    }
    const unsigned long id = std::stoul(e[2]);
    return id >= 2 && id <= 25 && std::stoul(a[1]) >= std::stoul(e[1]);
}

::testing::AssertionResult compare(const std::string& actual, const std::string& expected, bool largerModels)
{
    const auto a = textLines(actual);
    const auto e = textLines(expected);
    for (std::size_t i = 0; i < std::max(a.size(), e.size()); ++i) {
        const std::string got = i < a.size() ? a[i] : "<end>";
        const std::string want = i < e.size() ? e[i] : "<end>";
        if (got != want && !(largerModels && isLargerModelBlock(got, want))) {
            return ::testing::AssertionFailure()
                   << "line " << i + 1 << ": got '" << got << "', expected '" << want << "'";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

::testing::AssertionResult tracesAgree(const std::string& actual, const std::string& expected)
{
    return compare(actual, expected, true);
}

::testing::AssertionResult tracesEqual(const std::string& actual, const std::string& expected)
{
    return compare(actual, expected, false);
}

} // namespace qrb::test
