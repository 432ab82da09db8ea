// jetdb schema FILE [TABLE]: the columns of a table (or of every user table)
// with their types and sizes, and its indexes.
//
//   Table1
//     Columns:
//       ID         Long Integer, AutoNumber
//       Name       Text (50)
//       Price      Numeric (18, 2)
//     Indexes:
//       PrimaryKey (ID) primary key, unique, required
//       ByName     (Name, Price DESC)
#include <algorithm>
#include <string>

#include "jet/database.h"
#include "tools/jetdb/commands.h"
#include "tools/jetdb/output.h"
#include "tools/jetdb/report.h"

namespace jetdb {

namespace {

std::string typeText(const jet::Column& column, jet::JetVersion version) {
    std::string text = jet::columnTypeName(column.type);
    switch (column.type) {
        case jet::ColumnType::Text: {
            // Sizes are declared in bytes; Jet 4 keeps two bytes a character.
            const unsigned characters =
                version == jet::JetVersion::Jet4 ? column.length / 2u : column.length;
            text += " (" + std::to_string(characters) + ")";
            break;
        }
        case jet::ColumnType::Binary:
            text += " (" + std::to_string(column.length) + ")";
            break;
        case jet::ColumnType::Numeric:
            text +=
                " (" + std::to_string(column.precision) + ", " + std::to_string(column.scale) + ")";
            break;
        default:
            break;
    }
    const bool guidAutoNumber = column.type == jet::ColumnType::Guid && (column.flags & 0x40) != 0;
    if (column.isAutoNumber() || guidAutoNumber) text += ", AutoNumber";
    return text;
}

std::string columnName(const jet::TableDef& def, uint16_t number) {
    auto it = std::find_if(def.columns.begin(), def.columns.end(),
                           [&](const jet::Column& c) { return c.number == number; });
    return it == def.columns.end() ? "#" + std::to_string(number) : it->name;
}

std::string indexText(const jet::TableDef& def, const jet::Index& index) {
    std::string text = "(";
    for (size_t i = 0; i < index.columns.size(); ++i) {
        if (i > 0) text += ", ";
        text += columnName(def, index.columns[i].columnNumber);
        if (!index.columns[i].ascending) text += " DESC";
    }
    text += ")";
    std::vector<std::string> properties;
    if (index.isPrimaryKey()) properties.push_back("primary key");
    if (index.isForeignKey()) properties.push_back("foreign key");
    if (index.isUnique()) properties.push_back("unique");
    if (index.ignoresNulls()) properties.push_back("ignore nulls");
    if (index.isRequired()) properties.push_back("required");
    for (size_t i = 0; i < properties.size(); ++i) text += (i == 0 ? " " : ", ") + properties[i];
    return text;
}

void appendPadded(std::string& out, const std::string& name, size_t width) {
    out += name;
    out.append(width > name.size() ? width - name.size() : 0, ' ');
    out += ' ';
}

// Appends the table's description, line by line, through `out`.
jet::Status printTable(LineOutput& out, const jet::TableDef& def, jet::JetVersion version) {
    auto line = [&out](const std::string& text) {
        out.buffer() += text;
        return out.endLine();
    };
    JET_TRY(line(def.name));
    JET_TRY(line("  Columns:"));
    size_t width = 0;
    for (const auto& column : def.columns) width = std::max(width, column.name.size());
    for (const auto& index : def.indexes) width = std::max(width, index.name.size());
    for (const auto& column : def.columns) {
        std::string text = "    ";
        appendPadded(text, column.name, width);
        JET_TRY(line(text + typeText(column, version)));
    }
    if (def.indexes.empty()) return jet::Status::ok();
    JET_TRY(line("  Indexes:"));
    for (const auto& index : def.indexes) {
        std::string text = "    ";
        appendPadded(text, index.name, width);
        JET_TRY(line(text + indexText(def, index)));
    }
    return jet::Status::ok();
}

int runSchema(const Invocation& invocation) {
    const std::string& path = invocation.arguments[0];
    auto db = jet::Database::open(path);
    if (!db) return reportFileError({path}, db.status());

    std::vector<std::string> tables;
    if (invocation.arguments.size() > 1) {
        tables.push_back(invocation.arguments[1]);
    } else {
        auto names = (*db)->tableNames();
        if (!names) return reportFileError({path}, names.status());
        tables = std::move(*names);
    }

    LineOutput out;
    for (size_t i = 0; i < tables.size(); ++i) {
        auto def = (*db)->tableDef(tables[i]);
        if (!def) return reportFileError({path, tables[i]}, def.status());
        jet::Status status =
            i > 0 ? out.endLine() : jet::Status::ok();  // a blank line between tables
        if (status) status = printTable(out, *def, (*db)->version());
        if (!status) return reportFileError({}, status);
    }
    if (auto status = out.flush(); !status) return reportFileError({}, status);
    return kExitDone;
}

}  // namespace

Command schemaCommand() {
    return {
        .usage =
            {
                .name = "schema",
                .synopsis = "FILE [TABLE]",
                .summary = "show the columns and indexes of a table, or of every user table",
                .description =
                    "Shows TABLE's columns in their order, with type and size (Text sizes in\n"
                    "characters), and its indexes with their columns and properties. Without\n"
                    "TABLE, every user table of FILE in turn.\n",
                .options = {},
                .minArguments = 1,
                .maxArguments = 2,
            },
        .run = runSchema,
    };
}

}  // namespace jetdb
