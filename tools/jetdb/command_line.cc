/*
 * Reads the words after a command's name into arguments and options, checked against the command's
 * usage, and builds the help texts for one command and for the whole tool from the usages.
 * parseCommandLine keeps only the first mistake but reads on, so --help anywhere still wins. The
 * argument counts are checked only after every word has been read. Invocation's lookups scan the
 * options in the order they were given.
 */
#include "tools/jetdb/command_line.h"

#include <algorithm>

namespace jetdb {

namespace {

const OptionUsage* findOption(const CommandUsage& usage, std::string_view name) {
    auto it = std::find_if(usage.options.begin(), usage.options.end(),
                           [&](const OptionUsage& o) { return o.name == name; });
    return it == usage.options.end() ? nullptr : &*it;
}

std::string quoted(std::string_view word) {
    return "'" + std::string(word) + "'";
}

}  // namespace

bool Invocation::hasOption(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const auto& option) { return option.first == name; });
}

// Scans every option so that the last one wins: "--x 1 --x 2" gives "2".
std::optional<std::string> Invocation::optionValue(std::string_view name) const {
    std::optional<std::string> value;
    for (const auto& option : options) {
        if (option.first == name) value = option.second;
    }
    return value;
}

ParsedCommandLine parseCommandLine(const CommandUsage& usage, std::span<const std::string> args) {
    ParsedCommandLine parsed;
    // The first mistake is kept, but reading goes on: --help anywhere wins.
    auto mistake = [&parsed](std::string message) {
        if (parsed.error.empty()) parsed.error = std::move(message);
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A lone "-" is not an option, so it lands among the arguments. After "--", every word is
        // an argument, "--help" included.
        const bool looksLikeOption = word.size() > 1 && word[0] == '-';
        if (optionsEnded || !looksLikeOption) {
            parsed.invocation.arguments.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            parsed.helpRequested = true;
            continue;
        }
        // "--name=value" or "--name value" for options that take a value.
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        // The name is the part before any '=', so "--jet3=1" looks up "--jet3" and is then refused
        // because that option takes no value.
        const OptionUsage* option = findOption(usage, name);
        if (option == nullptr) {
            mistake("unknown option " + quoted(name));
        } else if (!option->takesValue) {
            if (equals != std::string::npos) mistake("option " + quoted(name) + " takes no value");
            // The option is recorded even after the mistake above, because the mistake alone
            // decides the outcome.
            parsed.invocation.options.emplace_back(name, "");
        } else if (equals != std::string::npos) {
            parsed.invocation.options.emplace_back(name, word.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next word is taken as the value even when it starts with '-'.
            parsed.invocation.options.emplace_back(name, args[++i]);
        } else {
            mistake("option " + quoted(name) + " needs a value");
        }
    }
    if (parsed.helpRequested) {
        // A help request clears any mistake and skips the argument checks.
        parsed.error.clear();
        return parsed;
    }
    const size_t count = parsed.invocation.arguments.size();
    // A database is read and written in place, with its lock and journal
    // beside it: it cannot come through a pipe. ("./-" names a file called "-".)
    if (usage.synopsis.starts_with("FILE") && count > 0 && parsed.invocation.arguments[0] == "-") {
        mistake("FILE cannot be '-': a database is opened in place, give its path");
    }
    if (count < usage.minArguments) {
        mistake("missing arguments: expected " + usage.synopsis);
    } else if (count > usage.maxArguments) {
        // The message names the first word past the limit: with a maximum of 1, "a b c" reports
        // 'b'.
        mistake("unexpected argument " + quoted(parsed.invocation.arguments[usage.maxArguments]));
    }
    return parsed;
}

std::string commandHelp(const CommandUsage& usage) {
    std::string help = "Usage: jetdb " + usage.name + " " + usage.synopsis + "\n\n";
    help += usage.description;
    // Keeps the --help line apart from a description that lacks a final newline.
    if (!help.empty() && help.back() != '\n') help += '\n';
    help += "\n  -h, --help    show this help and exit\n";
    return help;
}

std::string toolHelp(std::span<const Command> commands) {
    std::string help =
        "Usage: jetdb COMMAND [ARGUMENTS]\n"
        "\n"
        "Reads and writes Microsoft Access databases (.mdb files of Access 97 and\n"
        "Access 2000-2003).\n"
        "\n"
        "Commands:\n";
    size_t width = 0;
    for (const auto& command : commands) width = std::max(width, command.usage.name.size());
    for (const auto& command : commands) {
        // Pads each name to the longest name plus three spaces, so a 5-letter name beside a
        // 6-letter longest gets 4 spaces and the summaries line up.
        help += "  " + command.usage.name +
                std::string(width - command.usage.name.size() + 3, ' ') + command.usage.summary +
                "\n";
    }
    help +=
        "\n"
        "Run 'jetdb COMMAND --help' for a command's arguments.\n"
        "\n"
        "  -h, --help    show this help and exit\n"
        "  --version     show the version and exit\n"
        "\n"
        "Exit status: 0 done, 1 check found faults, 2 usage error, 3 file or data error.\n"
        "\n" +
        versionLine() + "\n";
    return help;
}

std::string versionLine() {
    // GF_VERSION must expand to a string literal, because it is joined to "jetdb " at compile
    // time.
    return "jetdb " GF_VERSION;
}

}  // namespace jetdb
