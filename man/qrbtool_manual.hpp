#pragma once
// qrbtool(1) and qrbtool's bash completion, made from the option table that --help is made
// of: the commands' texts as --help prints them, each option with the manual's text.

#include <string>

namespace qrbman {

std::string qrbtoolManual();
std::string qrbtoolCompletion();

} // namespace qrbman
