// jetdb export FILE TABLE: the table's rows as JSON Lines, one object per row
// in storage order, keys the column names in the table's column order. Each
// row is written as soon as it is read (see LineOutput), so the first line
// appears at once however large the table.
#include <string>
#include <vector>

#include "jet/database.h"
#include "tools/jetdb/commands.h"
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

std::string fitWarning(JsonFit fit, uint64_t rowNumber) {
    const std::string row = "row " + std::to_string(rowNumber) + ": ";
    if (fit == JsonFit::DateAsDayCount) {
        return row + "date outside the years 100 to 9999, written as its day count";
    }
    return row + "not a number (NaN or infinity), written as null";
}

int runExport(const Invocation& invocation) {
    const std::string& path = invocation.arguments[0];
    const std::string& table = invocation.arguments[1];
    auto db = jet::Database::open(path);
    if (!db) return reportFileError({path}, db.status());
    auto cursor = (*db)->openTable(table);
    if (!cursor) return reportFileError({path, table}, cursor.status());

    const jet::TableDef& def = (*cursor)->def();
    const std::vector<std::string> prefixes = keyPrefixes(def);
    LineOutput out;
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
        std::string& line = out.buffer();
        if (def.columns.empty()) line += '{';
        for (size_t i = 0; i < def.columns.size() && i < values.size(); ++i) {
            line += prefixes[i];
            const JsonFit fit = appendJsonValue(line, values[i]);
            if (fit != JsonFit::Exact) {
                reportWarning({path, def.name, def.columns[i].name}, fitWarning(fit, rowNumber));
            }
        }
        line += '}';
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
                .synopsis = "FILE TABLE",
                .summary = "write a table's rows as JSON Lines",
                .description =
                    "Writes every row of TABLE to standard output as JSON Lines: one object a\n"
                    "line, in storage order, keys the column names in the table's column order.\n"
                    "\n"
                    "  Text, Memo             string\n"
                    "  Byte, Integer, Long    number\n"
                    "  Single, Double         shortest number that reads back to the same value\n"
                    "  Currency               exact, with four decimals\n"
                    "  Numeric                exact, with the column's scale of decimals\n"
                    "  Yes/No                 true or false\n"
                    "  Date/Time              \"YYYY-MM-DD HH:MM:SS\"\n"
                    "  Replication ID         \"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\"\n"
                    "  Binary, OLE            base64 string\n"
                    "  no value               null\n",
                .options = {},
                .minArguments = 2,
                .maxArguments = 2,
            },
        .run = runExport,
    };
}

}  // namespace jetdb
