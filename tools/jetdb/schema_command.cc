// jetdb schema FILE [TABLE]: the columns of a table (or of every user table)
// with their types and sizes, its indexes, and the relationships it takes
// part in, on either side.
//
//   Table1
//     Columns:
//       ID         Long Integer, AutoNumber
//       Name       Text (50)
//       Price      Numeric (18, 2)
//     Indexes:
//       PrimaryKey (ID) primary key, unique, required
//       ByName     (Name, Price DESC)
//     Relationships:
//       CardsSets  Table1 (SetID) references Sets (ID), cascade deletes
#include <algorithm>
#include <string>

#include "jet/database.h"
#include "tools/jetdb/commands.h"
#include "tools/jetdb/output.h"
#include "tools/jetdb/report.h"

namespace jetdb {

namespace {

// Builds a column's type text: the type name, then a size for Text in characters, Binary as
// stored, or Numeric as precision and scale, then ", AutoNumber". In Jet 4 a Text column of length
// 100 shows as "Text (50)"; in other versions the length is shown as it is.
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
    // A GUID column counts as AutoNumber through its own flag bit, which is checked here beside
    // isAutoNumber().
    const bool guidAutoNumber =
        column.type == jet::ColumnType::Guid && (column.flags & jet::kColumnGuidAutoNumber) != 0;
    if (column.isAutoNumber() || guidAutoNumber) text += ", AutoNumber";
    return text;
}

// Falls back to "#" and the number, such as "#7", when no column of the table carries that number,
// so the index line can still be printed.
std::string columnName(const jet::TableDef& def, uint16_t number) {
    auto it = std::find_if(def.columns.begin(), def.columns.end(),
                           [&](const jet::Column& c) { return c.number == number; });
    return it == def.columns.end() ? "#" + std::to_string(number) : it->name;
}

// Lists the index's columns in key order, with " DESC" on descending ones. Its properties follow
// after one space, separated by commas. An index on Name and descending Price that is unique gives
// "(Name, Price DESC) unique".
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

// Pads `name` to `width` and always adds one more space, so even the widest name stays apart from
// its text; a longer name is never cut.
void appendPadded(std::string& out, const std::string& name, size_t width) {
    out += name;
    out.append(width > name.size() ? width - name.size() : 0, ' ');
    out += ' ';
}

// `referenced` picks which side of each column pair to list. Both lists keep the pairs' order, so
// the two sides line up position by position.
std::string columnList(const jet::Relationship& relationship, bool referenced) {
    std::string text = "(";
    for (size_t i = 0; i < relationship.columns.size(); ++i) {
        if (i > 0) text += ", ";
        const auto& pair = relationship.columns[i];
        text += referenced ? pair.referenced : pair.referencing;
    }
    return text + ")";
}

// Cascade properties are shown only for enforced relationships. An unenforced one shows "not
// enforced" and, where it applies, "one-to-one".
std::string relationshipText(const jet::Relationship& relationship) {
    std::string text = relationship.referencingTable + " " + columnList(relationship, false) +
                       " references " + relationship.referencedTable + " " +
                       columnList(relationship, true);
    std::vector<std::string> properties;
    if (!relationship.isEnforced()) properties.push_back("not enforced");
    if (relationship.isOneToOne()) properties.push_back("one-to-one");
    if (relationship.isEnforced() && relationship.cascadesUpdates()) {
        properties.push_back("cascade updates");
    }
    if (relationship.isEnforced() && relationship.cascadesDeletes()) {
        properties.push_back("cascade deletes");
    }
    if (relationship.isEnforced() && relationship.cascadesToNull()) {
        properties.push_back("cascade to Null");
    }
    for (size_t i = 0; i < properties.size(); ++i) text += ", " + properties[i];
    return text;
}

// Appends the table's description, line by line, through `out`.
jet::Status printTable(LineOutput& out, const jet::TableDef& def, jet::JetVersion version,
                       const std::vector<jet::Relationship>& relationships) {
    // Each call adds the text to the buffer and ends the line; JET_TRY below returns the first
    // output failure at once.
    auto line = [&out](const std::string& text) {
        out.buffer() += text;
        return out.endLine();
    };
    JET_TRY(line(def.name));
    JET_TRY(line("  Columns:"));
    // One width, taken over the column, index and relationship names of this table, lines up all
    // three sections; each table gets its own width.
    size_t width = 0;
    for (const auto& column : def.columns) width = std::max(width, column.name.size());
    for (const auto& index : def.indexes) width = std::max(width, index.name.size());
    // A relationship belongs to this table when the table is on either side, compared with
    // namesMatch. One from a table to itself is listed once.
    std::vector<const jet::Relationship*> own;
    for (const auto& relationship : relationships) {
        if (jet::namesMatch(relationship.referencingTable, def.name) ||
            jet::namesMatch(relationship.referencedTable, def.name)) {
            own.push_back(&relationship);
            width = std::max(width, relationship.name.size());
        }
    }
    for (const auto& column : def.columns) {
        std::string text = "    ";
        appendPadded(text, column.name, width);
        JET_TRY(line(text + typeText(column, version)));
    }
    // The Columns heading is always printed, but Indexes and Relationships only when there is
    // something to list under them.
    if (!def.indexes.empty()) JET_TRY(line("  Indexes:"));
    for (const auto& index : def.indexes) {
        std::string text = "    ";
        appendPadded(text, index.name, width);
        JET_TRY(line(text + indexText(def, index)));
    }
    if (!own.empty()) JET_TRY(line("  Relationships:"));
    for (const auto* relationship : own) {
        std::string text = "    ";
        appendPadded(text, relationship->name, width);
        JET_TRY(line(text + relationshipText(*relationship)));
    }
    return jet::Status::ok();
}

// FILE is opened with default options. The relationships are read once and filtered for each table
// in printTable.
int runSchema(const Invocation& invocation) {
    const std::string& path = invocation.arguments[0];
    auto db = jet::Database::open(path);
    if (!db) return reportFileError({path}, db.status());
    reportRecovery(path, (*db)->recovery());

    std::vector<std::string> tables;
    // A named TABLE is used as given and fails at tableDef if the file has no such table. Without
    // it, every name tableNames() returns is shown, in that order.
    if (invocation.arguments.size() > 1) {
        tables.push_back(invocation.arguments[1]);
    } else {
        auto names = (*db)->tableNames();
        if (!names) return reportFileError({path}, names.status());
        tables = std::move(*names);
    }

    auto relationships = (*db)->relationships();
    if (!relationships) return reportFileError({path}, relationships.status());

    LineOutput out;
    // A table whose definition cannot be read ends the command with a file error naming that
    // table, and the tables after it are not described.
    for (size_t i = 0; i < tables.size(); ++i) {
        auto def = (*db)->tableDef(tables[i]);
        if (!def) return reportFileError({path, tables[i]}, def.status());
        jet::Status status =
            i > 0 ? out.endLine() : jet::Status::ok();  // a blank line between tables
        if (status) status = printTable(out, *def, (*db)->version(), *relationships);
        // Output failures carry no place, since they concern standard output and not FILE.
        if (!status) return reportFileError({}, status);
    }
    // The last flush can still fail, and then the exit is a file error even though every table was
    // read.
    if (auto status = out.flush(); !status) return reportFileError({}, status);
    return kExitDone;
}

}  // namespace

// Allows FILE with an optional TABLE; runSchema reads arguments[0] without a check and takes
// arguments[1] only when there is more than one argument.
Command schemaCommand() {
    return {
        .usage =
            {
                .name = "schema",
                .synopsis = "FILE [TABLE]",
                .summary = "show the columns and indexes of a table, or of every user table",
                .description =
                    "Shows TABLE's columns in their order, with type and size (Text sizes in\n"
                    "characters), its indexes with their columns and properties, and the\n"
                    "relationships it takes part in, on either side. Without TABLE, every\n"
                    "user table of FILE in turn.\n",
                .options = {},
                .minArguments = 1,
                .maxArguments = 2,
            },
        .run = runSchema,
    };
}

}  // namespace jetdb
