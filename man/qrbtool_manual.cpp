#include "qrbtool_manual.hpp"

#include "cli/help_text.hpp"
#include "cli/options.hpp"
#include "qrb/version.hpp"
#include "qrbconv/format.hpp"
#include "roff_text.hpp"

#include <array>
#include <sstream>
#include <string_view>
#include <utility>

namespace qrbman {

namespace {

using qrbtool::Command;

constexpr std::array<std::pair<Command, std::string_view>, 5> kCommands{{
    {Command::Info, "info"},
    {Command::Convert, "convert"},
    {Command::Encode, "encode"},
    {Command::Bench, "bench"},
    {Command::Verify, "verify"},
}};

// A command's --help text with its "Options:" block left out: the options come from the
// table, each with the manual's text.
std::string withoutOptionsBlock(const std::string& help)
{
    std::istringstream lines(help);
    std::string out;
    bool inOptions = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Options:") {
            inOptions = true;
            continue;
        }
        if (inOptions && line.starts_with("  ")) {
            continue;
        }
        inOptions = false;
        out += line + '\n';
    }
    return out;
}

std::string optionEntries(Command command)
{
    std::string out;
    for (const qrbtool::OptionRow& row : qrbtool::optionsOf(command)) {
        out += ".TP\n\\fB" + escaped(qrbtool::optionLabel(row)) + "\\fR\n";
        out += (row.manual.empty() ? escaped(qrbtool::optionParagraph(row)) : markdownParagraph(row.manual)) + '\n';
    }
    return out;
}

} // namespace

std::string qrbtoolManual()
{
    std::string out = ".TH QRBTOOL 1 \"\" \"qrbtool " + std::string(qrb::kVersion) + "\" \"User Commands\"\n";
    out += ".SH NAME\nqrbtool \\- describe, convert, encode and time QRB bilevel images\n";
    out += ".SH SYNOPSIS\n";
    out += preformatted(qrbtool::helpText(Command::Overview));
    for (const auto& [command, name] : kCommands) {
        out += ".SH \"" + escaped("qrbtool " + std::string(name)) + "\"\n";
        out += preformatted(withoutOptionsBlock(qrbtool::helpText(command)));
        out += ".SS Options\n" + optionEntries(command);
    }
    out += ".SH \"SEE ALSO\"\nqrbtrace(1); the manual, /usr/share/doc/qrbtool/qrbtool.md\n";
    return out;
}

std::string qrbtoolCompletion()
{
    std::string formats;
    for (const qrbconv::FormatRow& row : qrbconv::formatTable()) {
        formats += std::string(formats.empty() ? "" : " ") + std::string(row.key);
    }
    std::string commands;
    std::string optionCases;
    std::string valueCases;
    for (const auto& [command, name] : kCommands) {
        commands += std::string(name) + " ";
        std::string options;
        for (const qrbtool::OptionRow& row : qrbtool::optionsOf(command)) {
            options += "--" + std::string(row.longName) + " ";
            if (row.shortName != 0) {
                options += std::string("-") + row.shortName + " ";
            }
        }
        optionCases += "        " + std::string(name) + ") options=\"" + options.substr(0, options.size() - 1) +
                       "\" ;;\n";
    }
    // What a value is, from the name the table gives it: a file, a folder, a format or
    // something to type.
    for (const qrbtool::OptionRow& row : qrbtool::optionTable()) {
        if (row.argument.empty()) {
            continue;
        }
        std::string names = "--" + std::string(row.longName);
        if (row.shortName != 0) {
            names += std::string("|-") + row.shortName;
        }
        std::string action = "return ;;";
        if (row.argument == "OUT") {
            action = "_filedir; return ;;";
        } else if (row.argument == "DIR") {
            action = "_filedir -d; return ;;";
        } else if (row.argument == "FMT") {
            action = "COMPREPLY=($(compgen -W \"" + formats + "\" -- \"$cur\")); return ;;";
        }
        const std::string entry = "        " + names + ") " + action + "\n";
        if (valueCases.find(entry) == std::string::npos) {
            valueCases += entry;
        }
    }
    return "# bash completion for qrbtool, made from its option table. -*- shell-script -*-\n"
           "_qrbtool()\n"
           "{\n"
           "    local cur prev words cword\n"
           "    _init_completion || return\n"
           "    if ((cword == 1)); then\n"
           "        COMPREPLY=($(compgen -W \"" + commands + "help --help --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local command=${words[1]} options=\"\"\n"
           "    case $command in\n" + optionCases +
           "        help) COMPREPLY=($(compgen -W \"" + commands.substr(0, commands.size() - 1) +
           "\" -- \"$cur\")); return ;;\n"
           "    esac\n"
           "    case $prev in\n" + valueCases +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    # The inputs: QRB files, and for encode the images it reads; folders always.\n"
           "    case $command in\n"
           "        encode) _filedir '@(png|PNG|tif|TIF|tiff|TIFF|pbm|PBM|qrb|QRB)' ;;\n"
           "        *) _filedir '@(qrb|QRB)' ;;\n"
           "    esac\n"
           "} &&\n"
           "    complete -F _qrbtool qrbtool\n";
}

} // namespace qrbman
