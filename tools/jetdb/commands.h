// The commands jetdb knows, one function per command file; commands.cc puts
// them in the order the tool's help lists them.
#pragma once

#include "tools/jetdb/command.h"

namespace jetdb {

Command tablesCommand();
Command schemaCommand();
Command exportCommand();
Command checkCommand();
Command createCommand();
Command importCommand();
Command updateCommand();
Command deleteCommand();

}  // namespace jetdb
