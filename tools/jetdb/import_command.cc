// jetdb import FILE TABLE [JSONL|-] [--atomic]: rows given as JSON Lines, in
// the form `jetdb export` writes, inserted into the table. Each row is its own
// transaction, so a bad line stops the import with the rows before it saved;
// with --atomic the whole input is one, and a bad line saves nothing.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "jet/database.h"
#include "tools/jetdb/column_value.h"
#include "tools/jetdb/commands.h"
#include "tools/jetdb/import_progress.h"
#include "tools/jetdb/json_line.h"
#include "tools/jetdb/report.h"

namespace jetdb {

namespace {

bool isBlank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

class Import {
  public:
    Import(std::string path, std::string table, std::string inputName, bool atomic)
        : path_(std::move(path)),
          table_(std::move(table)),
          inputName_(std::move(inputName)),
          atomic_(atomic),
          progress_(atomic) {}

    int run(std::istream& input) {
        jet::DatabaseOptions options;
        options.mode = jet::OpenMode::ReadWrite;
        auto db = jet::Database::open(path_, options);
        if (!db) return reportFileError({path_}, db.status());
        database_ = std::move(*db);
        auto def = database_->tableDef(table_);
        if (!def) return reportFileError({path_, table_}, def.status());
        def_ = std::move(*def);
        if (atomic_) {
            auto transaction = database_->beginTransaction();
            if (!transaction) return reportFileError({path_, def_.name}, transaction.status());
            transaction_ = std::move(*transaction);
        }

        std::string line;
        uint64_t lineNumber = 0;
        while (std::getline(input, line)) {
            ++lineNumber;
            if (isBlank(line)) continue;
            if (int status = insertLine(line, lineNumber); status != kExitDone) return status;
            progress_.rowDone(imported_);
        }
        if (input.bad()) {
            return failure({}, "cannot read " + inputName_ + " after line " +
                                   std::to_string(lineNumber) + ": " + std::strerror(errno));
        }
        if (transaction_) {
            progress_.saving(imported_);
            if (auto status = transaction_->commit(); !status) {
                return failure({}, "the import was not saved: " +
                                       std::string(withoutPlace(status.message(), {path_})));
            }
        }
        progress_.finish();
        return kExitDone;
    }

  private:
    int insertLine(const std::string& line, uint64_t lineNumber) {
        const std::string where = inputName_ + " line " + std::to_string(lineNumber) + ": ";
        auto members = parseJsonObjectLine(line);
        if (!members) return failure({}, where + members.status().message());
        std::string column;
        auto values = columnValues(def_, *members, ValueSource::Json, column);
        if (!values) return failure(column, where + values.status().message());
        auto added = transaction_ ? transaction_->insertRow(def_.name, *values)
                                  : database_->insertRow(def_.name, *values);
        if (!added) {
            return failure({}, where + std::string(withoutPlace(added.status().message(),
                                                                {path_, def_.name})));
        }
        ++imported_;
        return kExitDone;
    }

    // One line naming the place, and what became of the rows before it.
    int failure(const std::string& column, const std::string& message) {
        progress_.finish();
        std::string outcome;
        if (transaction_) {
            outcome = "; nothing was imported";
        } else if (imported_ > 0) {
            outcome = imported_ == 1
                          ? "; the row before it was imported"
                          : "; the " + std::to_string(imported_) + " rows before it were imported";
        }
        return reportFileError({path_, def_.name.empty() ? table_ : def_.name, column},
                               message + outcome);
    }

    std::string path_;
    std::string table_;
    std::string inputName_;
    bool atomic_;
    std::unique_ptr<jet::Database> database_;
    jet::TableDef def_;
    std::unique_ptr<jet::Transaction> transaction_;  // --atomic only; ends before database_
    ImportProgress progress_;
    uint64_t imported_ = 0;
};

int runImport(const Invocation& invocation) {
    const std::string& path = invocation.arguments[0];
    const std::string& table = invocation.arguments[1];
    const std::string source = invocation.arguments.size() > 2 ? invocation.arguments[2] : "-";
    const bool atomic = invocation.hasOption("--atomic");
    if (source == "-") {
        std::ios::sync_with_stdio(false);
        return Import(path, table, "standard input", atomic).run(std::cin);
    }
    std::ifstream input(source, std::ios::binary);
    if (!input) return reportFileError({source}, std::strerror(errno));
    return Import(path, table, source, atomic).run(input);
}

}  // namespace

Command importCommand() {
    return {
        .usage =
            {
                .name = "import",
                .synopsis = "FILE TABLE [JSONL|-]",
                .summary = "insert rows given as JSON Lines",
                .description =
                    "Inserts into TABLE one row for each line of JSONL (standard input when it\n"
                    "is '-' or left out). Each line is an object in the form 'jetdb export'\n"
                    "writes; its keys name columns (letter case aside), and a column a line\n"
                    "leaves out gets no value (No for Yes/No, the next number for an\n"
                    "AutoNumber). Blank lines are skipped.\n"
                    "\n"
                    "Each row is saved as its own transaction: a line that cannot be imported\n"
                    "(a key the table lacks, a value its column cannot hold, a key already in\n"
                    "a unique index) stops the import, and the rows before it stay imported.\n"
                    "\n"
                    "  --atomic  make the whole input one transaction: all rows or none\n"
                    "\n"
                    "Exit status: 0 imported, 2 wrong arguments, 3 a file, the table or a line\n"
                    "could not be read or written (the message names the line).\n",
                .options = {{"--atomic"}},
                .minArguments = 2,
                .maxArguments = 3,
            },
        .run = runImport,
    };
}

}  // namespace jetdb
