// jetdb import FILE TABLE [INPUT|-] [--format jsonl|csv] [--atomic]: rows
// given as JSON Lines or CSV, in the form `jetdb export` writes, inserted into
// the table. Each row is its own transaction, so a bad line stops the import
// with the rows before it saved; with --atomic the whole input is one, and a
// bad line saves nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "jet/database.h"
#include "tools/jetdb/commands.h"
#include "tools/jetdb/data_format.h"
#include "tools/jetdb/import_progress.h"
#include "tools/jetdb/import_rows.h"
#include "tools/jetdb/read_ahead_rows.h"
#include "tools/jetdb/report.h"

namespace jetdb {

namespace {

class Import {
  public:
    Import(std::string path, std::string table, std::string inputName, DataFormat format,
           bool atomic)
        : path_(std::move(path)),
          table_(std::move(table)),
          inputName_(std::move(inputName)),
          format_(format),
          atomic_(atomic),
          progress_(atomic) {}

    // `readAhead`: the input is read on a thread of its own, ahead of the
    // inserts. Only for an input that cannot keep a read waiting (a file):
    // a failed import must not wait on a pipe's writer before it can end.
    int run(std::istream& input, bool readAhead) {
        jet::DatabaseOptions options;
        options.mode = jet::OpenMode::ReadWrite;
        auto db = jet::Database::open(path_, options);
        if (!db) return reportFileError({path_}, db.status());
        reportRecovery(path_, (*db)->recovery());
        database_ = std::move(*db);
        auto def = database_->tableDef(table_);
        if (!def) return reportFileError({path_, table_}, def.status());
        def_ = std::move(*def);
        if (atomic_) {
            auto transaction = database_->beginTransaction();
            if (!transaction) return reportFileError({path_, def_.name}, transaction.status());
            transaction_ = std::move(*transaction);
        }

        // Rows read ahead are also encoded there, for the one transaction.
        std::optional<jet::RowPreparer> preparer;
        if (readAhead && transaction_) {
            preparer.emplace(database_->version(), database_->codePage(), def_);
        }
        const jet::RowPreparer* preparing = preparer ? &*preparer : nullptr;
        const auto source = format_ == DataFormat::Csv
                                ? csvRows(input, inputName_, def_, preparing)
                                : jsonLineRows(input, inputName_, def_, preparing);
        const int read = readAhead ? insertAll(ReadAheadRows(*source)) : insertAll(*source);
        if (read != kExitDone) return read;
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
    std::string where(uint64_t line) const {
        return inputName_ + " line " + std::to_string(line) + ": ";
    }

    int insertAll(ReadAheadRows&& rows) {
        return insertEach([&](ImportRow*& row, RowFault& fault) { return rows.next(row, fault); });
    }

    int insertAll(RowSource& source) {
        ImportRow slot;
        return insertEach([&](ImportRow*& row, RowFault& fault) {
            row = &slot;
            return source.next(slot, fault);
        });
    }

    // Inserts the rows `next` gives until they end or one fails.
    template <typename Next>
    int insertEach(Next next) {
        ImportRow* row = nullptr;
        RowFault fault;
        while (true) {
            switch (next(row, fault)) {
                case RowStep::End:
                    return kExitDone;
                case RowStep::Fault:
                    return failure(fault.column, fault.message);
                case RowStep::Row:
                    if (int status = insert(*row); status != kExitDone) return status;
            }
        }
    }

    // One row of the input, by its prepared fields where it has them.
    int insert(ImportRow& row) {
        const uint64_t line = row.line;
        auto added = !transaction_    ? database_->insertRow(def_.name, row.values)
                     : row.isPrepared ? transaction_->insertPrepared(def_.name, row.prepared)
                                      : transaction_->insertRow(def_.name, row.values);
        if (!added) {
            return failure({}, where(line) + std::string(withoutPlace(added.status().message(),
                                                                      {path_, def_.name})));
        }
        ++imported_;
        progress_.rowDone(imported_);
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
    DataFormat format_;
    bool atomic_;
    std::unique_ptr<jet::Database> database_;
    jet::TableDef def_;
    std::unique_ptr<jet::Transaction> transaction_;  // --atomic only; ends before database_
    ImportProgress progress_;
    uint64_t imported_ = 0;
};

// Whether reads of `fd` can never wait long: it is a regular file.
bool isRegularFile(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

int runImport(const Invocation& invocation) {
    const std::string& path = invocation.arguments[0];
    const std::string& table = invocation.arguments[1];
    const std::string source = invocation.arguments.size() > 2 ? invocation.arguments[2] : "-";
    const bool atomic = invocation.hasOption("--atomic");
    const auto format = readFormat(invocation);
    if (!format) return reportUsageError("import", format.status().message());
    if (source == "-") {
        std::ios::sync_with_stdio(false);
        return Import(path, table, "standard input", *format, atomic)
            .run(std::cin, isRegularFile(STDIN_FILENO));
    }
    std::ifstream input(source, std::ios::binary);
    if (!input) return reportFileError({source}, std::strerror(errno));
    struct stat status {};
    const bool regular = ::stat(source.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    return Import(path, table, source, *format, atomic).run(input, regular);
}

}  // namespace

Command importCommand() {
    return {
        .usage =
            {
                .name = "import",
                .synopsis = "FILE TABLE [INPUT|-] [--format jsonl|csv] [--atomic]",
                .summary = "insert rows given as JSON Lines or CSV",
                .description =
                    "Inserts into TABLE the rows of INPUT (standard input when it is '-' or\n"
                    "left out), in the form 'jetdb export' writes them:\n"
                    "\n"
                    "  --format jsonl  JSON Lines (the default): an object a line, whose keys\n"
                    "                  name columns (letter case aside); blank lines are skipped\n"
                    "  --format csv    CSV (RFC 4180): a header line naming the columns, then a\n"
                    "                  line a row (CRLF or LF); each field is read as its\n"
                    "                  column's type, as in JSON; an empty field is no value,\n"
                    "                  \"\" an empty text\n"
                    "\n"
                    "A column that the input leaves out gets no value (No for Yes/No, the next\n"
                    "number for an AutoNumber).\n"
                    "\n"
                    "Each row is saved as its own transaction: a line that cannot be imported\n"
                    "(a column the table lacks, a value its column cannot hold, a key already\n"
                    "in a unique index, a CSV row with too many or too few fields) stops the\n"
                    "import, and the rows before it stay imported.\n"
                    "\n"
                    "  --atomic  make the whole input one transaction: all rows or none\n"
                    "\n"
                    "When standard error is a terminal and the import takes over a second, a\n"
                    "line there shows how many rows are imported.\n"
                    "\n"
                    "Exit status: 0 imported, 2 wrong arguments, 3 a file, the table or a line\n"
                    "could not be read or written (the message names the line and column).\n",
                .options = {{"--atomic"}, {"--format", true}},
                .minArguments = 2,
                .maxArguments = 3,
            },
        .run = runImport,
    };
}

}  // namespace jetdb
