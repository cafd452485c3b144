#pragma once
// The results table: per page and in total, the milliseconds and megapixels per second of
// each codec and the ratios of QRB's time to G4's and to JBIG's, then QRB's symbol decoding
// alone against its whole decode and against G4's.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qrb::bench {

enum Codec : std::size_t { kQrb, kG4, kJbig, kCodecCount };

const char* codecName(Codec codec);

struct PageResult {
    std::string name;
    std::uint64_t pixels = 0;
    std::array<std::size_t, kCodecCount> bytes{};     // the coded size; 0 when not measured
    std::array<double, kCodecCount> seconds{};        // per decode; 0 until reported
    double entropySeconds = 0;                        // QRB's symbol decoding alone, per decode
};

// The console report of Google Benchmark, followed by the table. A benchmark registered
// with the name benchmarkName(codec, page) fills that page's cell with the time of its
// fastest repetition (its "min" statistic).
class TableReporter : public benchmark::ConsoleReporter {
public:
    explicit TableReporter(std::vector<PageResult>& pages);

    static std::string benchmarkName(Codec codec, const std::string& page);
    // The benchmark of QRB's symbol decoding alone, without rebuilding rows.
    static std::string entropyBenchmarkName(const std::string& page);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::vector<PageResult>& pages_;
    std::map<std::string, std::pair<std::size_t, Codec>> cells_;
    std::map<std::string, std::size_t> entropyCells_;
};

// The table alone; a codec whose bytes are 0 was not measured and leaves its columns empty.
void printTable(std::FILE* out, const std::vector<PageResult>& pages);

} // namespace qrb::bench
