// jetdb create FILE [--jet3|--jet4] [--cards [--sample]]: a new, empty
// database (Jet 4 unless --jet3), never written over an existing file.
#include <span>
#include <string>

#include "jet/create/database_creator.h"
#include "tools/jetdb/commands.h"
#include "tools/jetdb/create_command_cards.h"
#include "tools/jetdb/report.h"

namespace jetdb {

namespace {

// arguments[0] is present because the usage asks for exactly one argument; each option is a flag
// with no value.
int runCreate(const Invocation& invocation) {
    const std::string& path = invocation.arguments[0];
    // Giving both flags is a usage error; giving neither falls to Jet 4 at the version choice
    // below.
    if (invocation.hasOption("--jet3") && invocation.hasOption("--jet4")) {
        return reportUsageError("create", "--jet3 and --jet4 exclude each other");
    }
    const bool cards = invocation.hasOption("--cards");
    const bool sample = invocation.hasOption("--sample");
    // --sample only fills card tables, so it is refused without --cards, before anything is
    // written.
    if (sample && !cards) return reportUsageError("create", "--sample needs --cards");

    const auto version =
        invocation.hasOption("--jet3") ? jet::JetVersion::Jet3 : jet::JetVersion::Jet4;
    std::vector<jet::NewTable> tables;
    // Without --cards the list stays empty, and the new file holds only what createDatabase itself
    // makes.
    if (cards) tables = cardTables(sample);
    // The engine's messages name the file already.
    if (auto status = jet::createDatabase(path, version, tables); !status) {
        return reportFileError({}, status);
    }
    return kExitDone;
}

}  // namespace

// The four options are declared without values, so parseCommandLine refuses "--jet3=x" as taking
// none.
Command createCommand() {
    return {
        .usage =
            {
                .name = "create",
                .synopsis = "FILE",
                .summary = "create a new database",
                .description =
                    "Creates FILE as a new, empty Access database with its system tables.\n"
                    "An existing file is never replaced: FILE must not exist.\n"
                    "\n"
                    "  --jet4    an Access 2000-2003 file (the default)\n"
                    "  --jet3    an Access 97 file\n"
                    "  --cards   add the 39 card tables: each house's Vorrs, Commands and\n"
                    "            Missions tables, and the three without a house, each with\n"
                    "            an AutoNumber \"ID\" primary key\n"
                    "  --sample  with --cards: fill the houses' tables with invented sample cards\n"
                    "\n"
                    "Exit status: 0 created, 2 wrong options, 3 the file exists or cannot be\n"
                    "written.\n",
                .options = {{"--jet3"}, {"--jet4"}, {"--cards"}, {"--sample"}},
                .minArguments = 1,
                .maxArguments = 1,
            },
        .run = runCreate,
    };
}

}  // namespace jetdb
