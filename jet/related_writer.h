// A table's changes with the relationships the database declares kept, as
// Jet keeps them, inside the change's own transaction:
//
//   insert, update of a referencing row   the referenced row must exist
//                                         (a key with a Null column is free)
//   update of a referenced row's key      refused while rows refer to it,
//                                         unless the relationship cascades
//                                         updates: they take the new key
//   delete of a referenced row            refused while rows refer to it,
//                                         unless it cascades deletes (they
//                                         go too, and theirs, down the
//                                         chain) or to Null (their key is
//                                         emptied)
//
// Relationships flagged not enforced are left alone. A table that no
// enforced relationship names is written straight through its TableWriter:
// it pays one look through the list and nothing more.
//
// Rows are looked up through an index whose columns are the relationship's,
// in order, when the table has one (a descent of its B-tree), else by a scan
// of the table. All reads see the transaction's own changes.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/indexes/pending_index_entries.h"
#include "jet/pages/transaction_pages.h"
#include "jet/result.h"
#include "jet/schema.h"
#include "jet/table_writer.h"
#include "jet/tables/database_context.h"
#include "jet/tables/table_definition.h"
#include "jet/value.h"

namespace jet {

// A user table's definition as `pages` show it.
using DefinitionSource = std::function<Result<TableDefinition>(std::string_view, PageCache&)>;

class RelatedWriter {
  public:
    // Everything given must outlive the writer. With `pending`, an insert
    // that needs no look at another row leaves its index entries there; any
    // other change puts them in their trees first.
    RelatedWriter(TransactionPages& pages, DatabaseContext& context,
                  const std::vector<Relationship>& relationships, DefinitionSource definitionOf,
                  const TableDefinition& table, PendingIndexEntries* pending = nullptr,
                  InsertHints* hints = nullptr);
    ~RelatedWriter();
    RelatedWriter(const RelatedWriter&) = delete;
    RelatedWriter& operator=(const RelatedWriter&) = delete;

    Result<RowId> insert(const ColumnValues& values);
    // As insert, for a row prepared for the table (see RowPreparer).
    Result<RowId> insertPrepared(PreparedRow& row);
    Status update(RowId row, const ColumnValues& changes);
    Status remove(RowId row);
    // Removes the rows in one go: one that a cascade from another took with
    // it is already gone, and counts as removed.
    Status remove(std::span<const RowId> rows);

  private:
    // An insert made by `insertInto`, with the table's relationships kept.
    Result<RowId> insertWith(const std::function<Result<RowId>(TableWriter&)>& insertInto);
    std::vector<const Relationship*> bindingAs(const TableDef& def, bool referencing) const;
    DatabaseContext& view();
    void refreshView();
    Result<TableDefinition> definitionOf(std::string_view name);
    Result<std::vector<Value>> readValues(const TableDefinition& table, RowId row);
    Result<std::vector<RowId>> findRows(const TableDefinition& table,
                                        const std::vector<size_t>& columns,
                                        const std::vector<Value>& key, size_t limit);
    Status requireReferenced(const Relationship& relationship, const TableDefinition& table,
                             const std::vector<Value>& values);
    Status updateRow(const TableDefinition& table, RowId row, const ColumnValues& changes,
                     int depth);
    Status removeRows(const TableDefinition& table, std::span<const RowId> asked);
    Status applyPending();

    TransactionPages& pages_;
    DatabaseContext& context_;
    const std::vector<Relationship>& relationships_;
    DefinitionSource definitionSource_;
    const TableDefinition& table_;
    PendingIndexEntries* pending_;
    InsertHints* hints_;                     // for an insert that needs no look at another row
    std::unique_ptr<DatabaseContext> view_;  // the transaction's pages, made on first need
};

}  // namespace jet
