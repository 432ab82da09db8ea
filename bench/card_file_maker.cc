// card_file_maker FILE TABLE JSONL: a new Jet 4 card database (the tables of
// `jetdb create --cards`) whose TABLE holds the rows of JSONL, laid out whole
// by the engine's creator. The card table benchmark falls back on it where
// `jetdb import` would take longer than its budget; the creator lays out
// only files whose maps fit inline, so it refuses the largest tables.
// Rows are read as `jetdb import` reads them, so both make the same table.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "jet/create/database_creator.h"
#include "tools/jetdb/column_value.h"
#include "tools/jetdb/create_command_cards.h"
#include "tools/jetdb/json_line.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "card_file_maker: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: card_file_maker FILE TABLE JSONL");
    const std::string path = argv[1];
    const std::string tableName = argv[2];
    std::ifstream input(argv[3], std::ios::binary);
    if (!input) return fail(std::string("cannot read ") + argv[3]);

    std::vector<jet::NewTable> tables = jetdb::cardTables(false);
    jet::NewTable* table = nullptr;
    for (auto& candidate : tables) {
        if (jet::namesMatch(candidate.name, tableName)) table = &candidate;
    }
    if (table == nullptr) return fail("no card table " + tableName);

    // The definition the import would see, for reading the values.
    jet::TableDef def;
    for (const auto& column : table->columns) {
        jet::Column described;
        described.name = column.name;
        described.type = column.type;
        def.columns.push_back(described);
    }
    std::string line;
    uint64_t lineNumber = 0;
    while (std::getline(input, line)) {
        ++lineNumber;
        auto members = jetdb::parseJsonObjectLine(line);
        std::string column;
        auto values = members ? jetdb::columnValues(def, *members, jetdb::ValueSource::Json, column)
                              : jet::Result<jet::ColumnValues>(members.status());
        if (!values) {
            return fail("line " + std::to_string(lineNumber) + ": " + column + " " +
                        values.status().message());
        }
        std::vector<jet::Value> row(def.columns.size(), jet::Value{jet::Null{}});
        for (auto& [name, value] : *values) {
            for (size_t i = 0; i < def.columns.size(); ++i) {
                if (def.columns[i].name == name) row[i] = std::move(value);
            }
        }
        table->rows.push_back(std::move(row));
    }
    if (auto status = jet::createDatabase(path, jet::JetVersion::Jet4, tables); !status) {
        return fail(status.message());
    }
    return 0;
}
