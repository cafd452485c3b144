// qrbtrace FILE [options]: prints the host-contract trace of one file under one scenario.

#include "qrbtrace/trace_run.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: qrbtrace FILE [--desc-width N] [--desc-height N] [--bytes-per-line N]\n"
    "                     [--info-height N] [--fail-alloc K] [--read-chunk N]\n"
    "                     [--word40 HEX] [--user HEX] [--info-only] [--force-load]\n"
    "Prints every interaction between the decoder and its host while the host\n"
    "recognises and loads FILE.\n";

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    std::string error;
    const auto scenario = qrb::trace::parseScenario({args.begin() + 1, args.end()}, error);
    if (!scenario) {
        std::fprintf(stderr, "qrbtrace: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qrbtrace: cannot open %s\n", args[0].c_str());
        return 1;
    }
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    std::cout << qrb::trace::traceFile(file, *scenario);
    return std::cout.good() ? 0 : 1;
}
