#include "bench_table.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace qrb::bench {

const char* codecName(Codec codec)
{
    switch (codec) {
    case kQrb:
        return "QRB";
    case kG4:
        return "G4";
    case kJbig:
        return "JBIG";
    case kCodecCount:
        break;
    }
    return "?";
}

TableReporter::TableReporter(std::vector<PageResult>& pages) : pages_(pages)
{
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        for (std::size_t c = 0; c < kCodecCount; ++c) {
            const auto codec = static_cast<Codec>(c);
            cells_[benchmarkName(codec, pages_[i].name)] = {i, codec};
        }
        entropyCells_[entropyBenchmarkName(pages_[i].name)] = i;
    }
}

std::string TableReporter::entropyBenchmarkName(const std::string& page)
{
    return "decode/QRB-entropy/" + page;
}

std::string TableReporter::benchmarkName(Codec codec, const std::string& page)
{
    return std::string("decode/") + codecName(codec) + "/" + page;
}

void TableReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) {
            continue;
        }
        double* cellSeconds = nullptr;
        if (const auto cell = cells_.find(run.run_name.function_name); cell != cells_.end()) {
            cellSeconds = &pages_[cell->second.first].seconds[cell->second.second];
        } else if (const auto entropy = entropyCells_.find(run.run_name.function_name); entropy != entropyCells_.end()) {
            cellSeconds = &pages_[entropy->second].entropySeconds;
        } else {
            continue;
        }
        const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "min") {
                *cellSeconds = seconds;
            }
        } else if (*cellSeconds == 0 || seconds < *cellSeconds) {
            *cellSeconds = seconds;  // the fastest repetition: noise only ever adds time
        }
    }
}

namespace {

void printLine(std::FILE* out, const char* name, double megapixels, const std::array<double, kCodecCount>& ms,
               const std::array<std::size_t, kCodecCount>& bytes, double entropyMs)
{
    std::fprintf(out, "%-14s %7.2f", name, megapixels);
    for (std::size_t c = 0; c < kCodecCount; ++c) {
        std::fprintf(out, " %9zu", bytes[c]);
    }
    for (std::size_t c = 0; c < kCodecCount; ++c) {
        if (ms[c] > 0) {
            std::fprintf(out, " %9.3f %8.1f", ms[c], megapixels / (ms[c] / 1000));
        } else {
            std::fprintf(out, " %9s %8s", "-", "-");
        }
    }
    for (const Codec other : {kG4, kJbig}) {
        if (ms[kQrb] > 0 && ms[other] > 0) {
            std::fprintf(out, other == kG4 ? " %7.3f" : " %8.4f", ms[kQrb] / ms[other]);
        } else {
            std::fprintf(out, other == kG4 ? " %7s" : " %8s", "-");
        }
    }
    if (entropyMs > 0 && ms[kQrb] > 0 && ms[kG4] > 0) {
        std::fprintf(out, " %9.3f %6.1f%% %7.3f", entropyMs, 100 * entropyMs / ms[kQrb], entropyMs / ms[kG4]);
    }
    std::fprintf(out, "\n");
}

} // namespace

void TableReporter::Finalize()
{
    ConsoleReporter::Finalize();
    printTable(stdout, pages_);
}

void printTable(std::FILE* out, const std::vector<PageResult>& pages)
{
    std::fflush(out);
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    std::fprintf(out, "\nDecode from memory, one thread; %u cores; %s\n\n", std::thread::hardware_concurrency(),
                 date);
    std::fprintf(out, "%-14s %7s %9s %9s %9s %9s %8s %9s %8s %9s %8s %7s %8s %9s %7s %7s\n", "page", "Mpx", "QRB B",
                 "G4 B", "JBIG B", "QRB ms", "Mpx/s", "G4 ms", "Mpx/s", "JBIG ms", "Mpx/s", "QRB/G4", "QRB/JBIG",
                 "symb ms", "of QRB", "symb/G4");
    std::array<double, kCodecCount> totalMs{};
    std::array<std::size_t, kCodecCount> totalBytes{};
    double totalEntropyMs = 0;
    bool entropyComplete = true;
    double totalMegapixels = 0;
    std::size_t complete = 0;
    for (const PageResult& page : pages) {
        std::array<double, kCodecCount> ms{};
        bool all = true;
        for (std::size_t c = 0; c < kCodecCount; ++c) {
            ms[c] = page.seconds[c] * 1000;
            all = all && (ms[c] > 0 || page.bytes[c] == 0);
        }
        all = all && ms[kQrb] > 0 && ms[kG4] > 0;
        const double megapixels = static_cast<double>(page.pixels) / 1e6;
        printLine(out, page.name.c_str(), megapixels, ms, page.bytes, page.entropySeconds * 1000);
        if (all) {
            ++complete;
            totalEntropyMs += page.entropySeconds * 1000;
            entropyComplete = entropyComplete && page.entropySeconds > 0;
            totalMegapixels += megapixels;
            for (std::size_t c = 0; c < kCodecCount; ++c) {
                totalMs[c] += ms[c];
                totalBytes[c] += page.bytes[c];
            }
        }
    }
    char label[32];
    std::snprintf(label, sizeof label, "total (%zu)", complete);
    printLine(out, label, totalMegapixels, totalMs, totalBytes, entropyComplete ? totalEntropyMs : 0);
    std::fprintf(out, "\nQRB/G4 and QRB/JBIG: QRB's decode time over the other's (below 1: QRB is faster).\n");
    std::fprintf(out, "symb ms: QRB's symbol decoding alone (every flag, mode and run read, no row rebuilt),\n"
                      "also as a share of QRB's decode and over G4's decode time: the floor the format sets.\n");
    std::fflush(out);
}

} // namespace qrb::bench
