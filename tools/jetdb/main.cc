// jetdb: the engine's command-line tool. Finds the command named by the
// first argument and runs it with the rest; see `jetdb --help`.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/jetdb/command_line.h"
#include "tools/jetdb/commands.h"
#include "tools/jetdb/report.h"

int main(int argc, char** argv) {
    using namespace jetdb;
    // The program name is dropped, so args[0] is the command.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // With nothing to run, help goes to standard error with the usage exit code.
    if (args.empty()) {
        std::fputs(toolHelp(allCommands()).c_str(), stderr);
        return kExitUsage;
    }
    // Checked before the command lookup, so "help" is never taken for a command name.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(toolHelp(allCommands()).c_str(), stdout);
        return kExitDone;
    }
    if (args[0] == "--version") {
        std::printf("%s\n", versionLine().c_str());
        return kExitDone;
    }
    const Command* command = findCommand(args[0]);
    if (command == nullptr) return reportUsageError("", "unknown command '" + args[0] + "'");

    const ParsedCommandLine parsed = parseCommandLine(command->usage, std::span(args).subspan(1));
    // Tested before the parse error, so asking for help shows it even when the other arguments are
    // wrong.
    if (parsed.helpRequested) {
        std::fputs(commandHelp(command->usage).c_str(), stdout);
        return kExitDone;
    }
    if (!parsed.error.empty()) return reportUsageError(command->usage.name, parsed.error);
    return command->run(parsed.invocation);
}
