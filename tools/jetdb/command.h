// A jetdb command: its name, its help, and the function that runs it. The
// dispatcher (main.cc) finds the command by its name and hands it the rest of
// the command line, checked against the command's usage; each command lives in
// a file of its own and is listed in commands.cc.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jetdb {

// The tool's exit status, the same for every command.
enum ExitCode : int {
    kExitDone = 0,
    kExitFaultsFound = 1,  // `check` found faults in the file
    kExitUsage = 2,        // the command line is wrong
    kExitFileError = 3,    // the file, a table or a value could not be read or written
};

struct OptionUsage {
    std::string name;  // with its dashes: "--jet3"
    bool takesValue = false;
};

struct CommandUsage {
    std::string name;
    std::string synopsis;              // the arguments after the name: "FILE TABLE"
    std::string summary;               // one line for the tool's own help
    std::string description;           // the command's --help text after the usage line
    std::vector<OptionUsage> options;  // besides --help, which every command has
    size_t minArguments = 0;
    size_t maxArguments = 0;
};

// What the command line gave a command, checked against its usage.
struct Invocation {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> options;  // in the order given

    bool hasOption(std::string_view name) const;
    // The last value given for the option, nullopt when absent.
    std::optional<std::string> optionValue(std::string_view name) const;
};

struct Command {
    CommandUsage usage;
    int (*run)(const Invocation& invocation);
};

// Every command, in the order the tool's help lists them.
std::span<const Command> allCommands();
const Command* findCommand(std::string_view name);

}  // namespace jetdb
