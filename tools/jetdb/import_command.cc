// jetdb import FILE TABLE [INPUT|-] [--format jsonl|csv] [--atomic]: rows
// given as JSON Lines or CSV, in the form `jetdb export` writes, inserted into
// the table. Each row is its own transaction, so a bad line stops the import
// with the rows before it saved; with --atomic the whole input is one, and a
// bad line saves nothing.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "jet/database.h"
#include "tools/jetdb/column_value.h"
#include "tools/jetdb/commands.h"
#include "tools/jetdb/csv_reader.h"
#include "tools/jetdb/data_format.h"
#include "tools/jetdb/import_progress.h"
#include "tools/jetdb/input_line.h"
#include "tools/jetdb/json_line.h"
#include "tools/jetdb/json_row_reader.h"
#include "tools/jetdb/report.h"

namespace jetdb {

namespace {

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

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

    int run(std::istream& input) {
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

        const int read = format_ == DataFormat::Csv ? importCsv(input) : importJsonLines(input);
        if (read != kExitDone) return read;
        if (input.bad()) {
            return failure({}, "cannot read " + inputName_ + " after line " +
                                   std::to_string(lines_) + ": " + std::strerror(errno));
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
    std::string where(uint64_t line) const {
        return inputName_ + " line " + std::to_string(line) + ": ";
    }

    int importJsonLines(std::istream& input) {
        InputLines lines(input, kMaxInputLineBytes);
        JsonRowReader rows(def_);
        std::span<char> line;
        std::string column;
        while (true) {
            const LineRead read = lines.next(line);
            if (read == LineRead::End) break;
            ++lines_;
            if (read == LineRead::TooLong) {
                return failure({}, where(lines_) + lineTooLong());
            }
            if (isBlank({line.data(), line.size()})) continue;
            auto values = rows.read(line, column);
            if (!values) return failure(column, where(lines_) + values.status().message());
            if (int status = insert(**values, lines_); status != kExitDone) return status;
        }
        return kExitDone;
    }

    // The header line names the columns; each field is typed by its column
    // (see scalarForColumn) and converted as a JSON value would be.
    int importCsv(std::istream& input) {
        CsvReader reader(input);
        CsvRecord record;
        std::vector<const jet::Column*> columns;
        auto readError = [&](const jet::Status& status) {
            const size_t field = reader.errorField();
            return failure(field < columns.size() ? columns[field]->name : std::string(),
                           where(reader.errorLine()) + status.message());
        };
        auto header = reader.next(record);
        lines_ = reader.lines();
        if (!header) return readError(header.status());
        if (!*header) return kExitDone;  // no input at all: no rows
        for (size_t i = 0; i < record.count; ++i) {
            const std::string& name = record.fields[i].text;
            const jet::Column* column = def_.findColumn(name);
            if (name.empty()) {
                return failure({}, where(record.line) + "field " + std::to_string(i + 1) +
                                       " of the header names no column");
            }
            if (column == nullptr) {
                return failure(name, where(record.line) + "the table has no such column");
            }
            if (std::find(columns.begin(), columns.end(), column) != columns.end()) {
                return failure(name, where(record.line) + "the column is given twice");
            }
            columns.push_back(column);
        }
        // One row of values, kept from one record to the next.
        jet::ColumnValues values;
        for (const jet::Column* column : columns) values.emplace_back(column->name, jet::Null{});
        while (true) {
            auto more = reader.next(record);
            lines_ = reader.lines();
            if (!more) return readError(more.status());
            if (!*more) return kExitDone;
            const CsvField& first = record.fields[0];
            // A blank line: no row, unless the one column's empty field is the row.
            if (record.count == 1 && columns.size() != 1 && first.text.empty() && !first.quoted) {
                continue;
            }
            const uint64_t line = record.line;
            if (record.count != columns.size()) {
                const std::string at = where(line);
                const std::string counts = std::to_string(record.count) + " fields, the header " +
                                           std::to_string(columns.size());
                if (record.count < columns.size()) {
                    return failure(columns[record.count]->name,
                                   at + "the row ends before this column (" + counts + ")");
                }
                return failure({}, at + "field " + std::to_string(columns.size() + 1) +
                                       " has no column in the header (" + counts + ")");
            }
            for (size_t i = 0; i < columns.size(); ++i) {
                const CsvField& field = record.fields[i];
                const jet::Column& column = *columns[i];
                // An empty field is no value; "" is an empty text.
                const JsonScalarView scalar = field.text.empty() && !field.quoted
                                                  ? JsonScalarView{}
                                                  : scalarForColumn(column, field.text);
                if (auto status =
                        assignColumnValue(column, scalar, ValueSource::Json, values[i].second);
                    !status) {
                    return failure(column.name, where(field.line) + status.message());
                }
            }
            if (int status = insert(values, line); status != kExitDone) return status;
        }
    }

    // The row of input line `line`.
    int insert(const jet::ColumnValues& values, uint64_t line) {
        auto added = transaction_ ? transaction_->insertRow(def_.name, values)
                                  : database_->insertRow(def_.name, values);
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
    uint64_t lines_ = 0;  // of the input, read so far
};

int runImport(const Invocation& invocation) {
    const std::string& path = invocation.arguments[0];
    const std::string& table = invocation.arguments[1];
    const std::string source = invocation.arguments.size() > 2 ? invocation.arguments[2] : "-";
    const bool atomic = invocation.hasOption("--atomic");
    const auto format = readFormat(invocation);
    if (!format) return reportUsageError("import", format.status().message());
    if (source == "-") {
        std::ios::sync_with_stdio(false);
        return Import(path, table, "standard input", *format, atomic).run(std::cin);
    }
    std::ifstream input(source, std::ios::binary);
    if (!input) return reportFileError({source}, std::strerror(errno));
    return Import(path, table, source, *format, atomic).run(input);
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
