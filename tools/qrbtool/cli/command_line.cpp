#include "cli/command_line.hpp"

#include <charconv>

namespace qrbtool {

namespace {


const OptionRule* findLong(std::span<const OptionRule> rules, std::string_view name)
{
    for (const auto& rule : rules) {
        if (rule.longName == name) {
            return &rule;
        }
    }
    return nullptr;
}

const OptionRule* findShort(std::span<const OptionRule> rules, char name)
{
    for (const auto& rule : rules) {
        if (rule.shortName != 0 && rule.shortName == name) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace

Result<ParsedArguments> splitArguments(std::span<const std::string> args, std::span<const OptionRule> rules)
{
    ParsedArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                   args.end());
            break;
        }
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            continue;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            parsed.operands.emplace_back(arg);
            continue;
        }
        const OptionRule* rule = nullptr;
        std::optional<std::string_view> attached;  // a value inside the same argument
        std::string shown;                         // the option as the user wrote it
        if (arg.starts_with("--")) {
            const std::string_view body = arg.substr(2);
            const auto equals = body.find('=');
            shown = "--" + std::string(body.substr(0, equals));
            rule = findLong(rules, body.substr(0, equals));
            if (equals != std::string_view::npos) {
                attached = body.substr(equals + 1);
            }
        } else {
            shown = std::string(arg.substr(0, 2));
            rule = findShort(rules, arg[1]);
            if (arg.size() > 2) {
                attached = arg.substr(2);
            }
        }
        if (rule == nullptr) {
            return usage("unknown option " + shown);
        }
        ParsedOption option{std::string(rule->longName), {}};
        if (rule->takesValue) {
            // A second value would silently replace the first.
            for (const auto& earlier : parsed.options) {
                if (earlier.name == rule->longName) {
                    return usage("--" + earlier.name + " is given twice; give it once");
                }
            }
            if (attached) {
                option.value = std::string(*attached);
            } else if (i + 1 < args.size()) {
                option.value = args[++i];
            } else {
                return usage(shown + " needs a value");
            }
        } else if (attached) {
            return usage(shown + " takes no value");
        }
        parsed.options.push_back(std::move(option));
    }
    return parsed;
}

Failure badValue(std::string_view option, std::string_view text, std::string_view expected)
{
    return usage("--" + std::string(option) + ": '" + std::string(text) + "' is not " + std::string(expected));
}

} // namespace qrbtool
