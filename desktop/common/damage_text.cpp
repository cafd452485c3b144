#include "damage_text.hpp"

#include "qrb/limits.hpp"

namespace qrb::desktop {

namespace {

std::string imageOf(const FileInfo& info)
{
    return "QRB image of " + std::to_string(info.width) + " x " + std::to_string(info.height) + " pixels";
}

} // namespace

std::string damageText(const DecodeResult& result)
{
    return "QRB " + resultText(result);
}

std::string notQrbText(const Description& description)
{
    return std::string("the file is ") + recognitionText(description.recognition);
}

std::string emptyText(const FileInfo& info)
{
    return imageOf(info) + " has nothing to show";
}

std::string tooLargeText(const FileInfo& info)
{
    return imageOf(info) + " is more than the " + std::to_string(kDefaultMaxPixels) +
           " pixels that are decoded; nothing decoded";
}

} // namespace qrb::desktop
