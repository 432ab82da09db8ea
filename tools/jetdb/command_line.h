// Reading a command's part of the command line against its spec, and the
// help texts built from the specs.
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
ParsedCommandLine parseCommandLine(const CommandSpec& spec, std::span<const std::string> args);

std::string commandHelp(const CommandSpec& spec);
std::string toolHelp(std::span<const Command> commands);

}  // namespace jetdb
