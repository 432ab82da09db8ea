/*
 * Writes rows of one table while enforcing the relationships it takes part in. An insert, or a
 * changed referencing key, must find a matching referenced row; a changed or deleted referenced
 * key is refused, cascaded to the referencing rows, or, on delete, set to Null there, as each
 * relationship says. Reads after writes go through a second DatabaseContext over a
 * TransactionPageFile of the same TransactionPages, so they see the transaction's own changes;
 * refreshView() must follow a write before the next read. Rows with a key are found through a
 * matching index when one serves, else by reading every row.
 */
#include "jet/related_writer.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "jet/indexes/index_key.h"
#include "jet/indexes/index_tree_editor.h"
#include "jet/pages/page_allocator.h"
#include "jet/pages/transaction_page_file.h"
#include "jet/table_writer.h"
#include "jet/tables/relationships.h"
#include "jet/tables/row_decoder.h"
#include "jet/tables/table_rows.h"
#include "jet/util/error_context.h"

namespace jet {
namespace {

// Cascaded key changes that run deeper than this go round in a circle.
constexpr int kMaxCascadeDepth = 64;
// A view of the transaction's pages reads a few rows and index pages at a time.
constexpr size_t kViewPages = 32;

// The relationship's columns on one side, as places in def.columns.
Result<std::vector<size_t>> columnsOf(const Relationship& relationship, const TableDef& def,
                                      bool referencing) {
    // Places follow the order of relationship.columns on both sides, so key part i on the
    // referencing side pairs with part i on the referenced side; each place is the found column's
    // offset within def.columns.
    std::vector<size_t> places;
    for (const auto& pair : relationship.columns) {
        const std::string& name = referencing ? pair.referencing : pair.referenced;
        const Column* column = def.findColumn(name);
        if (column == nullptr) {
            return Status::corruption("relationship " + quoted(relationship.name) +
                                      " names column " + quoted(name) + ", which table " +
                                      quoted(def.name) + " lacks");
        }
        places.push_back(static_cast<size_t>(column - def.columns.data()));
    }
    return places;
}

// `values` holds one value per column of the table, as readValues returns them, and `columns`
// indexes into it.
std::vector<Value> keyOf(const std::vector<Value>& values, const std::vector<size_t>& columns) {
    std::vector<Value> key;
    key.reserve(columns.size());
    for (size_t place : columns) key.push_back(values[place]);
    return key;
}

// A key with any Null part is never checked against the other table (see requireReferenced,
// updateRow and removeRows).
bool hasNull(const std::vector<Value>& key) {
    for (const auto& value : key) {
        if (isNull(value)) return true;
    }
    return false;
}

// Used for messages only. Currency is stored in ten-thousandths, so 123450 reads as 12.345; other
// kinds of value give nullopt.
std::optional<double> numberOf(const Value& value) {
    if (const auto* v = std::get_if<uint8_t>(&value)) return *v;
    if (const auto* v = std::get_if<int16_t>(&value)) return *v;
    if (const auto* v = std::get_if<int32_t>(&value)) return *v;
    if (const auto* v = std::get_if<float>(&value)) return *v;
    if (const auto* v = std::get_if<double>(&value)) return *v;
    if (const auto* v = std::get_if<Currency>(&value)) {
        return static_cast<double>(v->tenThousandths) / 10000.0;
    }
    return std::nullopt;
}

// Equality is decided on the comparable index-key encoding of each side, not on the C++ types the
// values hold.
bool sameValue(const Value& a, const Value& b) {
    return comparableKey({&a, 1}) == comparableKey({&b, 1});
}

bool sameKey(const std::vector<Value>& a, const std::vector<Value>& b) {
    return comparableKey(a) == comparableKey(b);
}

std::string valueText(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return quoted(*text);
    if (const auto* yes = std::get_if<bool>(&value)) return *yes ? "Yes" : "No";
    if (isNull(value)) return "Null";
    if (auto number = numberOf(value)) {
        std::ostringstream out;
        out << *number;
        return out.str();
    }
    // Any kind of value not handled above is named by this phrase rather than shown.
    return "the value stored";
}

// "OrderID = 10248, ProductID = 11": the key as the side's columns name it.
std::string keyText(const Relationship& relationship, bool referencing,
                    const std::vector<Value>& key) {
    std::string text;
    // Stops at the shorter of the key and the relationship's column list.
    for (size_t i = 0; i < key.size() && i < relationship.columns.size(); ++i) {
        if (i > 0) text += ", ";
        const auto& pair = relationship.columns[i];
        text += (referencing ? pair.referencing : pair.referenced) + " = " + valueText(key[i]);
    }
    return text;
}

}  // namespace

RelatedWriter::RelatedWriter(TransactionPages& pages, DatabaseContext& context,
                             const std::vector<Relationship>& relationships,
                             DefinitionSource definitionOf, const TableDefinition& table,
                             PendingIndexEntries* pending, InsertHints* hints)
    : pages_(pages),
      context_(context),
      relationships_(relationships),
      definitionSource_(std::move(definitionOf)),
      table_(table),
      pending_(pending),
      hints_(hints) {}

// Index entries held back in pending_ are written before anything looks rows up, as findRows
// descends the index trees directly.
Status RelatedWriter::applyPending() {
    if (pending_ == nullptr || pending_->empty()) return Status::ok();
    return pending_->apply(pages_, *context_.format);
}

RelatedWriter::~RelatedWriter() = default;

// Only enforced relationships count; `referencing` picks which side's table name must match
// def.name.
std::vector<const Relationship*> RelatedWriter::bindingAs(const TableDef& def,
                                                          bool referencing) const {
    std::vector<const Relationship*> binding;
    for (const auto& relationship : relationships_) {
        if (!relationship.isEnforced()) continue;
        const std::string& side =
            referencing ? relationship.referencingTable : relationship.referencedTable;
        if (namesMatch(side, def.name)) binding.push_back(&relationship);
    }
    return binding;
}

DatabaseContext& RelatedWriter::view() {
    // Built once, on first use: its header copies the open file's but takes the transaction's page
    // count, and its own cache holds at most kViewPages pages.
    if (!view_) {
        // The transaction may have added pages since the file was opened.
        DatabaseHeader header = context_.header;
        header.pageCount = pages_.pageCount();
        view_ = std::make_unique<DatabaseContext>(
            makeTransactionPageFile(pages_, context_.fileName()), header, kViewPages);
    }
    return *view_;
}

// Does nothing until a view exists. Otherwise every cached page is dropped, so the next read sees
// the write just made through TransactionPages; the status of rereading the page count is ignored.
void RelatedWriter::refreshView() {
    if (!view_) return;
    // The pages written since are read again; the page count follows the file.
    view_->pages.invalidate();
    (void)view_->pages.refreshPageCount();
    ++view_->ownWrites;
}

// The definition is read through the view's pages, so one changed earlier in this transaction is
// read as changed.
Result<TableDefinition> RelatedWriter::definitionOf(std::string_view name) {
    return definitionSource_(name, view().pages);
}

Result<std::vector<Value>> RelatedWriter::readValues(const TableDefinition& table, RowId row) {
    DatabaseContext& context = view();
    JET_ASSIGN(auto rows, TableRows::open(context, table));
    JET_ASSIGN(RowImage image, rows.read(row));
    RowDecoder decoder(context, table.def);
    JET_ASSIGN(auto fields, decoder.split(image.bytes));
    // Columns skipped below stay Null, so the long-value columns always read as Null here.
    std::vector<Value> values(table.def.columns.size(), Null{});
    for (size_t i = 0; i < values.size(); ++i) {
        // Memo and OLE columns take part in no relationship.
        if (table.def.columns[i].isLongValue()) continue;
        JET_ASSIGN(values[i], decoder.decode(table.def.columns[i], fields[i]));
    }
    return values;
}

Result<std::vector<RowId>> RelatedWriter::findRows(const TableDefinition& table,
                                                   const std::vector<size_t>& columns,
                                                   const std::vector<Value>& key, size_t limit) {
    const TableDef& def = table.def;
    // An index on exactly these columns, in this order, finds them by descent.
    for (size_t r = 0; r < table.realIndexes.size(); ++r) {
        const RealIndex& index = table.realIndexes[r];
        // An index qualifies only with the same number of columns, matched one by one in order;
        // the first qualifying one with a supported key is used.
        if (index.columns.size() != columns.size()) continue;
        bool matches = true;
        for (size_t i = 0; i < columns.size() && matches; ++i) {
            matches = index.columns[i].columnNumber == def.columns[columns[i]].number;
        }
        if (!matches) continue;
        // The index is named after the logical index built on real index r, or "#r" when none is;
        // the name labels messages.
        std::string name = "#" + std::to_string(r);
        for (const auto& logical : def.indexes) {
            if (logical.realNumber == r) name = logical.name;
        }
        if (!checkIndexKeySupported(context_.format->version, name, index.columns, def.columns)) {
            continue;
        }
        // Only the key's columns are filled in; the other columns stay Null.
        std::vector<Value> rowValues(def.columns.size(), Null{});
        for (size_t i = 0; i < columns.size(); ++i) rowValues[columns[i]] = key[i];
        auto indexKey =
            buildIndexKey(context_.format->version, name, index.columns, def.columns, rowValues);
        // A value of another type than the column's: compared by value below.
        if (!indexKey) break;
        // The descent reads pages_ directly, not the view, and returns at most `limit` row ids.
        PageAllocator allocator(pages_, *context_.format);
        IndexTreeEditor tree(pages_, allocator, *context_.format, def.tdefPage, index, name);
        auto rows = tree.rowsWithKey(*indexKey, limit);
        if (!rows) return rows.status().withContext("table " + quoted(def.name));
        return rows;
    }
    // Otherwise every row is read.
    DatabaseContext& context = view();
    JET_ASSIGN(auto rows, TableRows::open(context, table));
    RowDecoder decoder(context, def);
    std::vector<RowId> found;
    std::vector<RawField> fields;
    // A failed first() or next() ends the scan with its status; an empty optional means the last
    // row was passed.
    auto row = rows.first();
    while (true) {
        if (!row) return row.status().withContext("table " + quoted(def.name));
        if (!*row) break;
        RowId id = **row;
        JET_ASSIGN(RowImage image, rows.read(id));
        JET_TRY(decoder.splitInto(image.bytes, fields));
        bool equal = true;
        for (size_t i = 0; i < columns.size() && equal; ++i) {
            JET_ASSIGN(Value value, decoder.decode(def.columns[columns[i]], fields[columns[i]]));
            // A stored Null never matches, so a Null key part finds no row in a scan.
            equal = !isNull(value) && sameValue(value, key[i]);
        }
        if (equal) {
            found.push_back(id);
            // A limit of 1 asks only whether any row exists; SIZE_MAX gathers them all.
            if (found.size() >= limit) break;
        }
        row = rows.next(id);
    }
    return found;
}

Status RelatedWriter::requireReferenced(const Relationship& relationship,
                                        const TableDefinition& table,
                                        const std::vector<Value>& values) {
    JET_ASSIGN(auto columns, columnsOf(relationship, table.def, true));
    std::vector<Value> key = keyOf(values, columns);
    // Any Null part leaves the row unchecked, so a row whose foreign key is partly Null is
    // accepted.
    if (hasNull(key)) return Status::ok();
    JET_ASSIGN(TableDefinition referenced, definitionOf(relationship.referencedTable));
    JET_ASSIGN(auto referencedColumns, columnsOf(relationship, referenced.def, false));
    // One matching row is enough.
    JET_ASSIGN(auto rows, findRows(referenced, referencedColumns, key, 1));
    if (!rows.empty()) return Status::ok();
    return Status::constraint("relationship " + quoted(relationship.name) +
                              " refuses the row of table " + quoted(table.def.name) + ": table " +
                              quoted(referenced.def.name) + " has no row with " +
                              keyText(relationship, false, key));
}

// Both inserts go through insertWith, which differ only in the TableWriter call.
Result<RowId> RelatedWriter::insert(const ColumnValues& values) {
    return insertWith([&](TableWriter& writer) { return writer.insert(values); });
}

Result<RowId> RelatedWriter::insertPrepared(PreparedRow& row) {
    return insertWith([&](TableWriter& writer) { return writer.insertPrepared(row); });
}

Result<RowId> RelatedWriter::insertWith(
    const std::function<Result<RowId>(TableWriter&)>& insertInto) {
    auto referencing = bindingAs(table_.def, true);
    // A table that references nothing keeps the pending index entries and insert hints, so bulk
    // inserts keep their deferred work.
    if (referencing.empty()) {
        TableWriter writer(pages_, *context_.format, context_.header.codePage, table_, pending_,
                           hints_);
        return insertInto(writer);
    }
    // Otherwise the lookups below need every index entry written now, so hints are cleared,
    // pending entries applied, and the writer built without either.
    if (hints_ != nullptr) hints_->clear();
    // The referenced rows are looked up through their indexes as they are.
    JET_TRY(applyPending());
    TableWriter writer(pages_, *context_.format, context_.header.codePage, table_);
    JET_ASSIGN(RowId added, insertInto(writer));
    // The row is read back as stored, so the check sees the values written rather than the
    // ColumnValues passed in.
    refreshView();
    JET_ASSIGN(auto stored, readValues(table_, added));
    for (const Relationship* relationship : referencing) {
        JET_TRY(requireReferenced(*relationship, table_, stored));
    }
    return added;
}

Status RelatedWriter::update(RowId row, const ColumnValues& changes) {
    // Applied first, as updateRow may look rows up through indexes.
    JET_TRY(applyPending());
    return updateRow(table_, row, changes, 0);
}

Status RelatedWriter::remove(RowId row) {
    return remove(std::span<const RowId>(&row, 1));
}

Status RelatedWriter::remove(std::span<const RowId> rows) {
    JET_TRY(applyPending());
    // A table no relationship refers to is removed row by row, with no cascade bookkeeping.
    if (bindingAs(table_.def, false).empty()) {
        TableWriter writer(pages_, *context_.format, context_.header.codePage, table_);
        for (RowId row : rows) JET_TRY(writer.remove(row));
        return Status::ok();
    }
    return removeRows(table_, rows);
}

Status RelatedWriter::updateRow(const TableDefinition& table, RowId row,
                                const ColumnValues& changes, int depth) {
    // Built before the checks so it can update at once when no relationship binds the table.
    TableWriter writer(pages_, *context_.format, context_.header.codePage, table);
    auto referencing = bindingAs(table.def, true);
    auto referenced = bindingAs(table.def, false);
    if (referencing.empty() && referenced.empty()) return writer.update(row, changes);
    // Depth grows by one per cascaded level: a cascade more than 64 levels deep counts as a loop
    // and fails.
    if (depth > kMaxCascadeDepth) {
        return Status::constraint("table " + quoted(table.def.name) +
                                  ": cascaded key changes run in a circle");
    }
    refreshView();
    // When the row cannot be read, the writer's own error is returned if its update fails; if the
    // update succeeds, the read error is still returned.
    auto before = readValues(table, row);
    if (!before) {
        // The writer tells best why a row cannot be changed.
        JET_TRY(writer.update(row, changes));
        return before.status();
    }
    JET_TRY(writer.update(row, changes));
    refreshView();
    JET_ASSIGN(auto after, readValues(table, row));
    // A referencing key that did not change is not checked again, so a row holding a key with no
    // match can still have its other columns changed.
    for (const Relationship* relationship : referencing) {
        JET_ASSIGN(auto columns, columnsOf(*relationship, table.def, true));
        if (sameKey(keyOf(*before, columns), keyOf(after, columns))) continue;
        JET_TRY(requireReferenced(*relationship, table, after));
    }
    for (const Relationship* relationship : referenced) {
        JET_ASSIGN(auto columns, columnsOf(*relationship, table.def, false));
        std::vector<Value> oldKey = keyOf(*before, columns);
        std::vector<Value> newKey = keyOf(after, columns);
        // An old key with a Null part cannot have referencing rows to look after.
        if (hasNull(oldKey) || sameKey(oldKey, newKey)) continue;
        JET_ASSIGN(TableDefinition child, definitionOf(relationship->referencingTable));
        JET_ASSIGN(auto childColumns, columnsOf(*relationship, child.def, true));
        JET_ASSIGN(auto rows, findRows(child, childColumns, oldKey, SIZE_MAX));
        if (rows.empty()) continue;
        // For example, changing an order's key from 10248 to 10300 without update cascade is
        // refused while any referencing row still holds 10248.
        if (!relationship->cascadesUpdates()) {
            return Status::constraint("relationship " + quoted(relationship->name) +
                                      " refuses to change the key of the row of table " +
                                      quoted(table.def.name) + ": rows of table " +
                                      quoted(child.def.name) + " refer to it (" +
                                      keyText(*relationship, true, oldKey) + ")");
        }
        // With cascading, each referencing row gets newKey in its own columns, paired by position,
        // through updateRow one level deeper, which checks and cascades from that row in turn.
        ColumnValues newValues;
        for (size_t i = 0; i < childColumns.size(); ++i) {
            newValues.emplace_back(child.def.columns[childColumns[i]].name, newKey[i]);
        }
        for (RowId childRow : rows) {
            JET_TRY(updateRow(child, childRow, newValues, depth + 1));
        }
    }
    return Status::ok();
}

Status RelatedWriter::removeRows(const TableDefinition& table, std::span<const RowId> asked) {
    // Breadth first, with the rows gone remembered: a chain of cascades ends
    // however it loops back, and a row asked for that a cascade took first
    // is not asked for again. Refusals wait for the end, as a row that refers
    // to a deleted one may go later in the same cascade.
    std::map<std::string, TableDefinition> definitions;
    // Each table's definition is read once; std::map nodes stay put, so the pointers queued in
    // Pending stay valid as more definitions are added.
    auto definitionFor = [&](const std::string& name) -> Result<const TableDefinition*> {
        auto known = definitions.find(name);
        if (known != definitions.end()) return &known->second;
        JET_ASSIGN(TableDefinition read, definitionOf(name));
        return &definitions.emplace(name, std::move(read)).first->second;
    };
    struct Pending {
        const TableDefinition* table;
        RowId row;
    };
    struct MustBeFree {
        const Relationship* relationship;
        std::string fromTable;
        std::vector<Value> key;
    };
    std::deque<Pending> queue;
    for (RowId row : asked) queue.push_back({&table, row});
    // A row is named across tables by its table's definition page together with its RowId as one
    // word.
    std::set<std::pair<uint32_t, uint32_t>> removed;
    std::vector<MustBeFree> mustBeFree;
    while (!queue.empty()) {
        Pending next = queue.front();
        queue.pop_front();
        const TableDefinition& current = *next.table;
        // Marked before removal, so a row reached again by another cascade path, or asked for
        // twice, is skipped.
        if (!removed.insert({current.def.tdefPage, next.row.toU32()}).second) continue;
        TableWriter writer(pages_, *context_.format, context_.header.codePage, current);
        auto referenced = bindingAs(current.def, false);
        // With nothing referring to its table the row goes at once, and the view is refreshed so
        // later reads no longer find it.
        if (referenced.empty()) {
            JET_TRY(writer.remove(next.row));
            refreshView();
            continue;
        }
        refreshView();
        // The values are read before removal, since the referenced keys come from the row being
        // deleted.
        auto before = readValues(current, next.row);
        if (!before) {
            JET_TRY(writer.remove(next.row));
            return before.status();
        }
        JET_TRY(writer.remove(next.row));
        refreshView();
        for (const Relationship* relationship : referenced) {
            JET_ASSIGN(auto columns, columnsOf(*relationship, current.def, false));
            std::vector<Value> key = keyOf(*before, columns);
            if (hasNull(key)) continue;
            // With neither cascade, the key is noted and checked only once the queue is empty,
            // since referencing rows may yet be deleted by another cascade in this call.
            if (!relationship->cascadesDeletes() && !relationship->cascadesToNull()) {
                mustBeFree.push_back({relationship, current.def.name, std::move(key)});
                continue;
            }
            JET_ASSIGN(const TableDefinition* child, definitionFor(relationship->referencingTable));
            JET_ASSIGN(auto childColumns, columnsOf(*relationship, child->def, true));
            JET_ASSIGN(auto rows, findRows(*child, childColumns, key, SIZE_MAX));
            // Cascaded deletes queue the referencing rows instead of removing them here, so the
            // whole chain runs breadth first.
            if (relationship->cascadesDeletes()) {
                for (RowId childRow : rows) queue.push_back({child, childRow});
                continue;
            }
            // Cascade to Null sets each referencing column to Null through updateRow at depth 1,
            // which enforces that table's own relationships as well.
            ColumnValues nulls;
            for (size_t place : childColumns)
                nulls.emplace_back(child->def.columns[place].name, Null{});
            for (RowId childRow : rows) JET_TRY(updateRow(*child, childRow, nulls, 1));
        }
    }
    // A deferred key fails only when a referencing row still holds it after the whole cascade; the
    // first such key is reported.
    for (const MustBeFree& check : mustBeFree) {
        JET_ASSIGN(const TableDefinition* child,
                   definitionFor(check.relationship->referencingTable));
        JET_ASSIGN(auto childColumns, columnsOf(*check.relationship, child->def, true));
        JET_ASSIGN(auto rows, findRows(*child, childColumns, check.key, 1));
        if (rows.empty()) continue;
        return Status::constraint("relationship " + quoted(check.relationship->name) +
                                  " refuses to delete the row of table " + quoted(check.fromTable) +
                                  ": rows of table " + quoted(child->def.name) + " refer to it (" +
                                  keyText(*check.relationship, true, check.key) + ")");
    }
    return Status::ok();
}

}  // namespace jet
