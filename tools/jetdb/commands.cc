/*
 * Holds the list of jetdb commands, built once on first use from each command file's factory in
 * help order. findCommand looks a command up by its exact name and gives nullptr when no name
 * matches.
 */
#include "tools/jetdb/commands.h"

#include <algorithm>

namespace jetdb {

std::span<const Command> allCommands() {
    static const std::vector<Command> commands = {
        tablesCommand(), schemaCommand(), exportCommand(), checkCommand(),
        createCommand(), importCommand(), updateCommand(), deleteCommand(),
    };
    return commands;
}

const Command* findCommand(std::string_view name) {
    auto commands = allCommands();
    auto it = std::find_if(commands.begin(), commands.end(),
                           [&](const Command& c) { return c.usage.name == name; });
    return it == commands.end() ? nullptr : &*it;
}

}  // namespace jetdb
