// Reading a command's part of the command line against the command's usage,
// and the help texts made from the usages of the commands.
#pragma once

#include <span>
#include <string>

#include "tools/jetdb/command.h"

namespace jetdb {

struct ParsedCommandLine {
    Invocation invocation;
    bool helpRequested = false;
    std::string error;  // set when the command line does not fit the command's usage
};

// `args` are the words after the command's name. Options may stand anywhere;
// "--" ends them, and "-" alone is an argument (standard input).
ParsedCommandLine parseCommandLine(const CommandUsage& usage, std::span<const std::string> args);

std::string commandHelp(const CommandUsage& usage);
std::string toolHelp(std::span<const Command> commands);
// "jetdb 1.2.3": what `jetdb --version` prints.
std::string versionLine();

}  // namespace jetdb
