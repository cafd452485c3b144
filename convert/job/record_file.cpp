/*
 * Reads and writes the record as text, one line per FileRecord. RecordAppender keeps its
 * descriptor open from the first append until it is destroyed, and holds on to its first error,
 * after which append and rewrite both do nothing. That error is how a caller learns that a rewrite
 * failed, since rewrite returns nothing.
 */
#include "job/record_file.hpp"

#include "files/system_error_text.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace qrbconv {

namespace {

std::string pathIn(const std::string& folder) { return folder + "/" + kJobRecordName; }

std::string linesOf(const std::vector<FileRecord>& records)
{
    std::string text;
    for (const auto& record : records) {
        text += recordLine(record) + "\n";
    }
    return text;
}

} // namespace

std::map<std::string, FileRecord> readRecordFile(const std::string& folder)
{
    std::map<std::string, FileRecord> records;
    auto bytes = readInput(pathIn(folder));
    if (!bytes.ok()) {
        return records;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size());
    for (std::size_t start = 0; start < text.size();) {
        // Without a final newline the end is the text's size, and start then passes it, which ends
        // the loop: "a\nb" gives the ranges 0 to 1 and 2 to 3.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (auto record = recordOfLine(text.substr(start, end - start))) {
            records[record->output] = std::move(*record);
        }
        start = end + 1;
    }
    return records;
}

RecordAppender::~RecordAppender()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool RecordAppender::append(const std::vector<FileRecord>& records, bool durable)
{
    if (error_) {
        return false;
    }
    const std::string path = pathIn(folder_);
    if (descriptor_ < 0) {
        // Opened only when first needed. O_APPEND puts each write at the end of the file, and
        // O_NOFOLLOW refuses a symbolic link in the record's place.
        descriptor_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor_ < 0) {
            error_ = Failure{ErrorKind::CannotWrite, path, "cannot write: " + systemErrorText(errno)};
            return false;
        }
    }
    const std::string text = linesOf(records);
    for (std::size_t done = 0; done < text.size();) {
        // write may take only part of the text, so the loop goes on from what was taken.
        const ssize_t wrote = ::write(descriptor_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            error_ = Failure{ErrorKind::CannotWrite, path, "cannot write: " + systemErrorText(wrote < 0 ? errno : ENOSPC)};
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (durable && ::fsync(descriptor_) != 0) {
        error_ = Failure{ErrorKind::CannotWrite, path, "cannot write: " + systemErrorText(errno)};
        return false;
    }
    return true;
}

void RecordAppender::rewrite(const std::vector<FileRecord>& records)
{
    if (error_) {
        return;
    }
    const std::string text = linesOf(records);
    error_ = writeOutput(pathIn(folder_), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, folder_);
}

} // namespace qrbconv
