// jetdb export FILE TABLE [--format jsonl|csv]: the table's rows in storage
// order, as JSON Lines (one object a row, keys the column names in the
// table's column order) or as CSV (a header line of the column names, then a
// line a row). Each row is written as soon as it is read (see LineOutput), so
// the first line appears at once however large the table.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/database.h"
#include "tools/jetdb/commands.h"
#include "tools/jetdb/csv_value.h"
#include "tools/jetdb/data_format.h"
#include "tools/jetdb/json_value.h"
#include "tools/jetdb/output.h"
#include "tools/jetdb/report.h"

namespace jetdb {

namespace {

// `{"A":`, `,"B":`, ...: the text before each value, made once per table.
std::vector<std::string> keyPrefixes(const jet::TableDef& def) {
    std::vector<std::string> prefixes;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        std::string prefix = i == 0 ? "{" : ",";
        appendJsonString(prefix, def.columns[i].name);
        prefix += ':';
        prefixes.push_back(std::move(prefix));
    }
    return prefixes;
}

std::string fitWarning(ValueFit fit, uint64_t rowNumber) {
    const std::string row = "row " + std::to_string(rowNumber) + ": ";
    if (fit == ValueFit::DateAsDayCount) {
        return row + "date outside the years 100 to 9999, written as its day count";
    }
    return row + "not a number (NaN or infinity), written as no value";
}

// The text of each row in one format: JSON Lines or CSV.
class RowWriter {
  public:
    RowWriter(const std::string& path, const jet::TableDef& def) : path_(path), def_(def) {}
    virtual ~RowWriter() = default;

    // Appends the line before the rows, if the format has one; false if not.
    virtual bool header(std::string& line) = 0;
    // Appends the row's line (without its line end), warning of inexact values.
    virtual void row(std::string& line, const std::vector<jet::Value>& values,
                     uint64_t rowNumber) = 0;
    // What goes before the '\n' that LineOutput ends each line with.
    virtual std::string_view lineEnd() const = 0;

  protected:
    void warnIfInexact(ValueFit fit, size_t column, uint64_t rowNumber) const {
        if (fit != ValueFit::Exact) {
            reportWarning({path_, def_.name, def_.columns[column].name},
                          fitWarning(fit, rowNumber));
        }
    }

    const std::string& path_;
    const jet::TableDef& def_;
    std::string scratch_;  // reused value after value
};

class JsonLinesWriter : public RowWriter {
  public:
    JsonLinesWriter(const std::string& path, const jet::TableDef& def)
        : RowWriter(path, def), prefixes_(keyPrefixes(def)) {}

    bool header(std::string&) override { return false; }
    void row(std::string& line, const std::vector<jet::Value>& values,
             uint64_t rowNumber) override {
        if (def_.columns.empty()) line += '{';
        for (size_t i = 0; i < def_.columns.size() && i < values.size(); ++i) {
            line += prefixes_[i];
            warnIfInexact(appendJsonValue(line, values[i], scratch_), i, rowNumber);
        }
        line += '}';
    }
    std::string_view lineEnd() const override { return ""; }

  private:
    std::vector<std::string> prefixes_;
};

// RFC 4180: a header line of the column names, then a line a row, each
// ended by CRLF.
class CsvWriter : public RowWriter {
  public:
    using RowWriter::RowWriter;

    bool header(std::string& line) override {
        for (size_t i = 0; i < def_.columns.size(); ++i) {
            if (i > 0) line += ',';
            appendCsvText(line, def_.columns[i].name);
        }
        return true;
    }
    void row(std::string& line, const std::vector<jet::Value>& values,
             uint64_t rowNumber) override {
        for (size_t i = 0; i < def_.columns.size() && i < values.size(); ++i) {
            if (i > 0) line += ',';
            warnIfInexact(appendCsvValue(line, values[i], scratch_), i, rowNumber);
        }
    }
    std::string_view lineEnd() const override { return "\r"; }
};

int runExport(const Invocation& invocation) {
    const std::string& path = invocation.arguments[0];
    const std::string& table = invocation.arguments[1];
    const auto format = readFormat(invocation);
    if (!format) return reportUsageError("export", format.status().message());
    auto db = jet::Database::open(path);
    if (!db) return reportFileError({path}, db.status());
    reportRecovery(path, (*db)->recovery());
    auto cursor = (*db)->openTable(table);
    if (!cursor) return reportFileError({path, table}, cursor.status());

    const jet::TableDef& def = (*cursor)->def();
    std::unique_ptr<RowWriter> writer;
    if (*format == DataFormat::Csv) {
        writer = std::make_unique<CsvWriter>(path, def);
    } else {
        writer = std::make_unique<JsonLinesWriter>(path, def);
    }
    LineOutput out;
    if (writer->header(out.buffer())) {
        out.buffer() += writer->lineEnd();
        if (auto status = out.endLine(); !status) return reportFileError({}, status);
    }
    uint64_t rowNumber = 0;
    // One set of values for every row: their storage is reused row after row.
    std::vector<jet::Value> values;
    while ((*cursor)->hasRow()) {
        ++rowNumber;
        if (auto status = (*cursor)->readValues(values); !status) {
            (void)out.flush();  // the rows read so far are good: let them out first
            const std::string row = "row " + std::to_string(rowNumber) + ": ";
            return reportFileError({path, def.name}, row + status.message());
        }
        writer->row(out.buffer(), values, rowNumber);
        out.buffer() += writer->lineEnd();
        if (auto status = out.endLine(); !status) return reportFileError({}, status);
        if (auto status = (*cursor)->moveNext(); !status) {
            (void)out.flush();
            return reportFileError({path, def.name}, status);
        }
    }
    if (auto status = out.flush(); !status) return reportFileError({}, status);
    return kExitDone;
}

}  // namespace

Command exportCommand() {
    return {
        .usage =
            {
                .name = "export",
                .synopsis = "FILE TABLE [--format jsonl|csv]",
                .summary = "write a table's rows as JSON Lines or CSV",
                .description =
                    "Writes every row of TABLE to standard output, in storage order.\n"
                    "\n"
                    "  --format jsonl  JSON Lines (the default): one object a line, keys the\n"
                    "                  column names in the table's column order\n"
                    "  --format csv    CSV (RFC 4180): a header line of the column names, then\n"
                    "                  a line a row, lines ended by CRLF; a field is quoted\n"
                    "                  where it holds a comma, a quote or a line break\n"
                    "\n"
                    "Values, the same in both formats:\n"
                    "\n"
                    "  Text, Memo             text (JSON: a string)\n"
                    "  Byte, Integer, Long    number\n"
                    "  Single, Double         shortest number that reads back to the same value\n"
                    "  Currency               exact, with four decimals\n"
                    "  Numeric                exact, with the column's scale of decimals\n"
                    "  Yes/No                 true or false\n"
                    "  Date/Time              \"YYYY-MM-DD HH:MM:SS\"\n"
                    "  Replication ID         \"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\"\n"
                    "  Binary, OLE            base64 (JSON: a string)\n"
                    "  no value               JSON: null; CSV: an empty field\n"
                    "  empty text             JSON: \"\"; CSV: \"\"\n",
                .options = {{"--format", true}},
                .minArguments = 2,
                .maxArguments = 2,
            },
        .run = runExport,
    };
}

}  // namespace jetdb
