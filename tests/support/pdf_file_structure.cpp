/*
 * Checks the byte layout of a PDF file and reports each broken rule as one line of text, clause
 * number first. The scan goes from the header to the end of the file, follows startxref to the
 * cross-reference table, collects the offsets of in-use objects there, and then visits each object
 * at its offset. A fault that leaves the next position known is noted and the scan goes on; one
 * that loses the position ends that part. The text searches are plain, without a PDF parser behind
 * them.
 */
#include "pdf_file_structure.hpp"

#include "test_support.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>

namespace qrb::test {

namespace {

// The end of line at `at`: 2 for CR LF, 1 for CR or LF alone, 0 for none.
std::size_t endOfLineAt(std::string_view s, std::size_t at)
{
    if (at >= s.size()) {
        return 0;
    }
    // A CR as the very last byte counts as an end of line of length 1.
    if (s[at] == '\r') {
        return at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1;
    }
    return s[at] == '\n' ? 1 : 0;
}

bool isEndOfLine(char c) { return c == '\r' || c == '\n'; }

// The decimal number at `at`, moving `at` past it; nothing when no digit is there.
std::optional<std::uint64_t> numberAt(std::string_view s, std::size_t& at)
{
    if (at >= s.size() || std::isdigit(static_cast<unsigned char>(s[at])) == 0) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) != 0) {
        value = value * 10 + static_cast<std::uint64_t>(s[at++] - '0');
    }
    return value;
}

// The bound on `at` comes first because substr throws past the end; a tail shorter than `text`
// just compares unequal.
bool textAt(std::string_view s, std::size_t at, std::string_view text)
{
    return at <= s.size() && s.substr(at, text.size()) == text;
}

// Good for one run: faults() moves the list out. The bytes are viewed, not copied, so they must
// outlive the scan.
class Scan {
public:
    explicit Scan(std::string_view bytes) : s_(bytes) {}

    std::vector<std::string> faults()
    {
        header();
        // Without a usable startxref offset the table is not read, offsets_ stays empty and no
        // object is checked.
        const auto xref = trailer();
        if (xref) {
            crossReference(*xref);
        }
        // Runs after the whole table is read, because a stream's /Length may name an object with
        // any number.
        for (const auto& [number, offset] : offsets_) {
            object(number, offset);
        }
        return std::move(faults_);
    }

private:
    void fault(const std::string& clause, const std::string& what) { faults_.push_back(clause + ": " + what); }

    void header()
    {
        // The size test guards s_[7], the digit after "%PDF-1.".
        if (!textAt(s_, 0, "%PDF-1.") || s_.size() < 8 || std::isdigit(static_cast<unsigned char>(s_[7])) == 0) {
            fault("6.1.2", "the file does not start with %PDF-1.n");
            return;
        }
        const std::size_t eol = endOfLineAt(s_, 8);
        std::size_t at = 8 + eol;
        // After "%PDF-1.4" and CR LF the comment starts at 10, so the file needs at least 15
        // bytes: the percent sign and four more.
        if (eol == 0 || !textAt(s_, at, "%") || s_.size() < at + 5) {
            fault("6.1.2", "the header is not followed by an end of line and a comment");
            return;
        }
        for (std::size_t i = at + 1; i < at + 5; ++i) {
            if (static_cast<unsigned char>(s_[i]) <= 127) {
                fault("6.1.2", "the comment after the header does not start with four bytes above 127");
                return;
            }
        }
    }

    // The offset startxref gives, once the end of the file and the trailer are checked.
    std::optional<std::size_t> trailer()
    {
        const std::size_t eof = s_.rfind("%%EOF");
        if (eof == std::string_view::npos) {
            fault("6.1.3", "no %%EOF");
            return std::nullopt;
        }
        const std::size_t after = eof + 5;
        // One end of line or none may follow: "%%EOF" and CR LF passes, a second line end does
        // not.
        if (after != s_.size() && after + endOfLineAt(s_, after) != s_.size()) {
            fault("6.1.3", "bytes after %%EOF other than one end of line");
        }
        if (s_.find("%%EOF") != eof) {
            fault("6.1.3", "more than one %%EOF (an incremental update)");
        }
        // Searching backwards from %%EOF finds the startxref nearest to it.
        const std::size_t start = s_.rfind("startxref", eof);
        if (start == std::string_view::npos) {
            fault("6.1.3", "no startxref");
            return std::nullopt;
        }
        std::size_t at = start + 9;
        const std::size_t eol = endOfLineAt(s_, at);
        at += eol;
        const auto offset = numberAt(s_, at);
        const std::size_t eolAfter = endOfLineAt(s_, at);
        // The line end after the offset must stop exactly at %%EOF, so a blank line between them
        // is a fault. Testing start against 0 first keeps s_[start - 1] inside the file.
        if (eol == 0 || !offset || eolAfter == 0 || at + eolAfter != eof || start == 0 || !isEndOfLine(s_[start - 1])) {
            fault("6.1.3", "startxref, its offset and %%EOF are not on lines of their own");
        }
        const std::size_t keyword = s_.rfind("trailer", start);
        if (keyword == std::string_view::npos) {
            fault("6.1.3", "no trailer");
        } else {
            // Everything from the keyword to startxref is taken as the dictionary text.
            const std::string dictionary(s_.substr(keyword, start - keyword));
            if (dictionary.find("/ID") == std::string::npos) {
                fault("6.1.3", "the trailer has no /ID");
            }
            if (dictionary.find("/Encrypt") != std::string::npos) {
                fault("6.1.3", "the trailer has /Encrypt");
            }
        }
        // Layout faults above do not stop the scan, but an offset that is absent or outside the
        // file leaves nothing to follow.
        if (!offset || *offset >= s_.size()) {
            fault("6.1.3", "startxref gives no offset inside the file");
            return std::nullopt;
        }
        return static_cast<std::size_t>(*offset);
    }

    void crossReference(std::size_t at)
    {
        if (!textAt(s_, at, "xref")) {
            fault("6.1.4", "startxref does not point to an xref keyword (a cross-reference stream?)");
            return;
        }
        at += 4;
        const std::size_t eol = endOfLineAt(s_, at);
        at += eol;
        // A second line end straight after the first means a blank line before the subsections.
        if (eol == 0 || endOfLineAt(s_, at) != 0) {
            fault("6.1.4", "xref is not followed by one end of line");
        }
        // One turn for each subsection; the first byte that is not a digit, normally the t of
        // trailer, ends the loop.
        while (at < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at])) != 0) {
            const auto first = numberAt(s_, at);
            const bool oneSpace = textAt(s_, at, " ") && !textAt(s_, at + 1, " ");
            // Steps over the separator even when oneSpace is false; numberAt copes with a position
            // past the end, and the test below reports it.
            ++at;
            const auto count = numberAt(s_, at);
            const std::size_t eolAfter = endOfLineAt(s_, at);
            if (!first || !count || !oneSpace || eolAfter == 0) {
                fault("6.1.4", "a subsection header is not two numbers one space apart on a line of their own");
                return;
            }
            at += eolAfter;
            for (std::uint64_t i = 0; i < *count; ++i, at += 20) {
                // Clamping the start keeps substr from throwing when the table is cut short; the
                // short or empty entry then fails the pattern. An entry is 10 digits, a space, 5
                // digits, a space, a letter and two bytes of line end: 10 + 1 + 5 + 1 + 1 + 2 =
                // 20.
                const std::string_view entry = s_.substr(std::min(at, s_.size()), 20);
                static const std::regex kEntry("[0-9]{10} [0-9]{5} [nf]( \r| \n|\r\n)");
                if (!std::regex_match(entry.begin(), entry.end(), kEntry)) {
                    fault("6.1.4", "entry " + std::to_string(*first + i) + " is not 20 bytes of offset, generation and n or f");
                    return;
                }
                // The letter follows 10 + 1 + 5 + 1 = 17 bytes. Free entries are left out, so
                // their offsets are never visited; a number listed twice keeps the later offset.
                if (entry[17] == 'n') {
                    offsets_[*first + i] = std::stoull(std::string(entry.substr(0, 10)));
                }
            }
        }
        if (!textAt(s_, at, "trailer")) {
            fault("6.1.4", "the cross-reference table is not followed by its trailer");
        }
    }

    // The header of object `number` at `at` ("12 0 obj" and its end of line); the offset
    // after it, or nothing when it is not there.
    std::optional<std::size_t> objectHeader(std::uint64_t number, std::size_t at)
    {
        const std::string name = "object " + std::to_string(number);
        if (at == 0 || at >= s_.size() || !isEndOfLine(s_[at - 1])) {
            fault("6.1.9", name + ": its offset is not at the start of a line");
            return std::nullopt;
        }
        std::size_t p = at;
        const auto found = numberAt(s_, p);
        const bool space = textAt(s_, p, " ");
        ++p;
        const auto generation = numberAt(s_, p);
        // `found` is an optional, so a missing number also compares unequal to the expected one.
        if (found != number || !space || !generation || !textAt(s_, p, " obj")) {
            fault("6.1.9", name + ": not \"" + std::to_string(number) + " G obj\" with single spaces at its offset");
            return std::nullopt;
        }
        p += 4;
        const std::size_t eol = endOfLineAt(s_, p);
        // Noted without giving up: the body is then searched from right after "obj".
        if (eol == 0) {
            fault("6.1.9", name + ": obj not followed by an end of line");
        }
        return p + eol;
    }

    void object(std::uint64_t number, std::size_t at)
    {
        const std::string name = "object " + std::to_string(number);
        const auto body = objectHeader(number, at);
        if (!body) {
            return;
        }
        const std::size_t end = s_.find("endobj", *body);
        std::size_t keyword = s_.find("stream", *body);
        // A first "stream" that is the tail of "endstream" does not open a stream. With no endobj,
        // `end` is npos and the order test still holds.
        if (keyword != std::string_view::npos && keyword < end && !textAt(s_, keyword >= 3 ? keyword - 3 : 0, "end")) {
            // From here the end of the object comes from /Length, not from `end`, since stream
            // data may happen to contain the bytes "endobj".
            const auto after = stream(name, *body, keyword);
            if (!after) {
                return;
            }
            if (!textAt(s_, *after, "endobj")) {
                fault("6.1.9", name + ": endstream not followed by an end of line and endobj");
                return;
            }
            endObject(name, *after);
            return;
        }
        if (end == std::string_view::npos) {
            fault("6.1.9", name + ": no endobj");
            return;
        }
        if (!isEndOfLine(s_[end - 1])) {
            fault("6.1.9", name + ": endobj not after an end of line");
        }
        endObject(name, end);
    }

    void endObject(const std::string& name, std::size_t end)
    {
        if (endOfLineAt(s_, end + 6) == 0) {
            fault("6.1.9", name + ": endobj not followed by an end of line");
        }
    }

    // The offset of the endobj after the stream that starts at `keyword`, once its rules are
    // checked; nothing when it cannot be found.
    std::optional<std::size_t> stream(const std::string& name, std::size_t body, std::size_t keyword)
    {
        const std::string dictionary(s_.substr(body, keyword - body));
        // The lookahead lets longer names through: /Filter and /FontFile begin with /F but go on
        // with a letter.
        static const std::regex kForbidden("/(F|FFilter|FDecodeParms)(?![A-Za-z0-9])");
        if (std::regex_search(dictionary, kForbidden)) {
            fault("6.1.7.1", name + ": the stream dictionary has /F, /FFilter or /FDecodeParms");
        }
        std::size_t start = keyword + 6;
        if (textAt(s_, start, "\r\n")) {
            start += 2;
        } else if (textAt(s_, start, "\n")) {
            start += 1;
        } else {
            // A CR alone is refused too, and the scan of this object stops because the first data
            // byte is then uncertain.
            fault("6.1.7.1", name + ": stream not followed by CR LF or LF");
            return std::nullopt;
        }
        const auto length = lengthOf(dictionary);
        if (!length) {
            fault("6.1.7.1", name + ": no /Length that can be read");
            return std::nullopt;
        }
        // Comparing with the bytes that remain, rather than adding first, means a huge length
        // cannot wrap around.
        if (*length > s_.size() - start) {
            fault("6.1.7.1", name + ": /Length " + std::to_string(*length) + " reaches past the end of the file");
            return std::nullopt;
        }
        const std::size_t dataEnd = start + *length;
        const std::size_t eol = endOfLineAt(s_, dataEnd);
        // /Length must leave out the line end before endstream: for "hello", LF, "endstream" it is
        // 5, and 5 + 1 lands on the keyword. The 9 added next is the length of "endstream".
        if (eol > 0 && textAt(s_, dataEnd + eol, "endstream")) {
            return afterEndstream(dataEnd + eol + 9);
        }
        // The length is right but the line end is missing, so the position is still known and the
        // endobj check can go on.
        if (textAt(s_, dataEnd, "endstream")) {
            fault("6.1.7.1", name + ": endstream not after an end of line");
            return afterEndstream(dataEnd + 9);
        }
        fault("6.1.7.1", name + ": /Length " + std::to_string(*length) +
                             " does not end at the end of line before endstream");
        return std::nullopt;
    }

    std::size_t afterEndstream(std::size_t at) const { return at + endOfLineAt(s_, at); }

    // /Length of a stream dictionary, direct or an indirect object holding a number.
    std::optional<std::uint64_t> lengthOf(const std::string& dictionary)
    {
        // The optional tail tells "/Length 12 0 R", which points to object 12, from a direct
        // "/Length 12".
        static const std::regex kLength(R"(/Length\s+([0-9]+)(?:\s+([0-9]+)\s+R)?)");
        std::smatch m;
        if (!std::regex_search(dictionary, m, kLength)) {
            return std::nullopt;
        }
        if (!m[2].matched) {
            return std::stoull(m[1]);
        }
        const auto held = offsets_.find(std::stoull(m[1]));
        if (held == offsets_.end()) {
            return std::nullopt;
        }
        std::size_t at = held->second;
        // Skips the rest of the "12 0 obj" line; the number has to start the line after it.
        while (at < s_.size() && !isEndOfLine(s_[at])) {
            ++at;
        }
        at += endOfLineAt(s_, at);
        return numberAt(s_, at);
    }

    std::string_view s_;
    std::map<std::uint64_t, std::size_t> offsets_;  // in-use objects, by number
    std::vector<std::string> faults_;
};

} // namespace

std::vector<std::string> pdfFileStructureFaults(std::string_view bytes) { return Scan(bytes).faults(); }

std::vector<std::string> pdfFileStructureFaultsIn(const std::filesystem::path& path)
{
    // The scan views this string, so it is kept in a local until the faults, which are strings of
    // their own, are returned.
    const std::string bytes = fileText(path);
    auto faults = pdfFileStructureFaults(std::string_view(bytes));
    for (auto& line : faults) {
        line = path.filename().string() + ": " + line;
    }
    return faults;
}

::testing::AssertionResult keepsPdfFileStructure(const std::filesystem::path& path)
{
    const auto faults = pdfFileStructureFaultsIn(path);
    if (faults.empty()) {
        return ::testing::AssertionSuccess();
    }
    // Puts each fault on its own line, so one failed assertion shows them together.
    auto failure = ::testing::AssertionFailure();
    for (const auto& line : faults) {
        failure << line << "\n";
    }
    return failure;
}

} // namespace qrb::test
