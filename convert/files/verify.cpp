#include "qrbconv/verify.hpp"

#include "qrbconv/input_file.hpp"
#include "qrbconv/qrb_input.hpp"
#include "qrbconv/sha256.hpp"
#include "qrbconv/suspect.hpp"

namespace qrbconv {

const char* findingName(Finding finding)
{
    switch (finding) {
    case Finding::Ok:
        return "ok";
    case Finding::Suspect:
        return "suspect";
    case Finding::Empty:
        return "empty";
    case Finding::NotQrb:
        return "not-qrb";
    case Finding::Damaged:
        return "damaged";
    case Finding::CannotRead:
        break;
    }
    return "cannot-read";
}

Verification verifyFile(const std::string& path, bool found)
{
    Verification result;
    const std::string name = inputName(path);
    auto bytes = readQrbInput(path, found);
    if (!bytes.ok()) {
        result.finding = Finding::CannotRead;
        result.message = bytes.failure().message();
        return result;
    }
    result.sha256 = sha256Hex(bytes.value());
    const qrb::Description described = qrb::describe(bytes.value());
    if (!described) {
        const Failure failure = notQrbFailure(name, bytes.value(), found);
        result.finding = failure.kind == ErrorKind::Damaged ? Finding::Damaged : Finding::NotQrb;
        result.message = failure.message();
        return result;
    }
    result.info = *described;
    if (described->width == 0 || described->height == 0) {
        result.finding = Finding::Empty;
        result.message = name + ": empty image (" + std::to_string(described->width) + " x " +
                         std::to_string(described->height) + " pixels)";
        return result;
    }
    const qrb::DecodeResult decoded = qrb::decodeRows(bytes.value(), [](const qrb::DecodedRow&) { return true; });
    result.decoded = decoded;
    if (decoded.status == qrb::DecodeStatus::NoMemory) {
        result.finding = Finding::CannotRead;
        result.message = name + ": out of memory";
    } else if (!decoded.complete()) {
        result.finding = Finding::Damaged;
        result.message = name + ": " + damageText(decoded, described->codedBytes);
    } else if (isSuspect(decoded)) {
        result.finding = Finding::Suspect;
        result.message = name + ": " + qrb::resultText(decoded);
    }
    return result;
}

} // namespace qrbconv
