#pragma once
// The record of a job in its output folder (kJobRecordName): a JSON line per file. Lines
// are appended as files finish, and the whole record written again, in the plan's order,
// when the run ends; a later run reads the last line of each output.

#include "qrbconv/convert_job.hpp"

#include <map>
#include <string>
#include <vector>

namespace qrbconv {

// The last line of each output; lines a killed run left unfinished are ignored.
std::map<std::string, FileRecord> readRecordFile(const std::string& folder);

class RecordAppender {
public:
    explicit RecordAppender(std::string folder) : folder_(std::move(folder)) {}
    RecordAppender(const RecordAppender&) = delete;
    RecordAppender& operator=(const RecordAppender&) = delete;
    ~RecordAppender();

    // After the first failure nothing more is written and error() says why. `durable`:
    // on the disk before it returns.
    bool append(const std::vector<FileRecord>& records, bool durable = false);
    const Outcome& error() const { return error_; }

    // The whole record in place of the lines appended, written whole or not at all.
    void rewrite(const std::vector<FileRecord>& records);

private:
    std::string folder_;
    int descriptor_ = -1;
    Outcome error_;
};

} // namespace qrbconv
