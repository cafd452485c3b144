#include "conformance_cases.hpp"

#include "test_support.hpp"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qrb::test {

std::vector<std::string> tabFields(const std::string& line)
{
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

std::vector<ConformanceCase> conformanceCases()
{
    std::ifstream in(testdata("conformance/manifest.tsv"));
    std::vector<ConformanceCase> cases;
    for (std::string line; std::getline(in, line);) {
        auto f = tabFields(line);
        f.resize(5);
        cases.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return cases;
}

const std::set<std::string>& disputedCases()
{
    static const std::set<std::string> names = [] {
        std::ifstream in(testdata("disputed-cases.txt"));
        std::set<std::string> listed;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] != '#') {
                listed.insert(line.substr(0, line.find('\t')));
                std::printf("disputed, not checked: %s\n", line.c_str());
            }
        }
        return listed;
    }();
    return names;
}

std::string caseTestName(const ::testing::TestParamInfo<ConformanceCase>& info)
{
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

std::vector<std::string> splitWords(const std::string& text, char separator)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; std::getline(in, word, separator);) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

} // namespace qrb::test
