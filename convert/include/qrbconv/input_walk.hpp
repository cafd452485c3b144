#pragma once
// The inputs of a conversion: files as given, and folders walked for the QRB files below
// them, each with the path its output takes below the output folder.

#include "qrbconv/error.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace qrbconv {

struct InputFile {
    std::string path;
    std::string relative;  // the base name, or the path below the folder it was found in
    bool found = false;    // found in a folder, not given
};

struct InputList {
    std::vector<InputFile> files;  // the operands' order; a folder's files sorted by path
    std::vector<std::string> notQrb;  // files inside folders skipped as not QRB, by path
    bool fromFolders = false;      // some operand was a folder
    // Folders that could not be listed (CannotRead, each naming its folder); the walk
    // went on with the others.
    std::vector<Failure> unreadable;
};

// A folder is walked recursively (links to folders are not followed); a file inside it is
// taken when its first bytes are a QRB header, whatever its name, when it was meant as
// one (qrb_input.hpp: a header cut short) or when it cannot be read, so
// that the failure is reported. `skipFolder`, when it exists, is left out (the
// output folder inside an input folder). A folder that cannot be listed is recorded in
// `unreadable` and the rest is walked.
Result<InputList> walkInputs(std::span<const std::string> operands, const std::string& skipFolder);

} // namespace qrbconv
