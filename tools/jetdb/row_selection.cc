#include "tools/jetdb/row_selection.h"

#include <string>

#include "jet/tables/row_layout.h"
#include "jet/tables/value_codec.h"
#include "tools/jetdb/json_value.h"

namespace jetdb {

namespace {

struct Condition {
    std::string column;
    std::string exportForm;
};

bool isStoredAsText(jet::ColumnType type) {
    using jet::ColumnType;
    return type == ColumnType::Text || type == ColumnType::Memo || type == ColumnType::Binary ||
           type == ColumnType::Ole || type == ColumnType::Boolean;
}

// A given value as the column would store it (the text "12" of a Long column
// becomes 12), then in export form. A value that does not fit the column is
// refused here with the engine's message.
jet::Result<std::string> storedExportForm(jet::Database& database, const jet::Column& column,
                                          const jet::Value& value) {
    jet::Value stored = value;
    if (!jet::isNull(value) && !isStoredAsText(column.type)) {
        JET_ASSIGN(auto bytes,
                   jet::encodeField(database.version(), column, value, database.codePage()));
        JET_ASSIGN(stored, jet::decodeField(database.version(), column, jet::RawField{true, bytes},
                                            database.codePage()));
    }
    std::string form;
    if (appendJsonValue(form, stored) != ValueFit::Exact) form.clear();
    return form;
}

}  // namespace

jet::Result<std::vector<jet::RowId>> selectRows(jet::Database& database, const jet::TableDef& def,
                                                const jet::ColumnValues& conditions) {
    std::vector<Condition> wanted;
    for (const auto& [name, value] : conditions) {
        const jet::Column* column = def.findColumn(name);
        if (column == nullptr) return jet::Status::notFound("no column \"" + name + "\"");
        JET_ASSIGN(std::string form, storedExportForm(database, *column, value));
        wanted.push_back({column->name, std::move(form)});
    }
    JET_ASSIGN(auto cursor, database.openTable(def.name));
    std::vector<jet::RowId> rows;
    while (cursor->hasRow()) {
        bool all = true;
        for (const auto& condition : wanted) {
            JET_ASSIGN(jet::Value value, cursor->value(condition.column));
            std::string form;
            // A value without an exact export form (NaN) equals nothing given.
            all = appendJsonValue(form, value) == ValueFit::Exact &&
                  !condition.exportForm.empty() && form == condition.exportForm;
            if (!all) break;
        }
        if (all) rows.push_back(cursor->rowId());
        JET_TRY(cursor->moveNext());
    }
    return rows;
}

}  // namespace jetdb
