// The engine's Cursor over one table: storage order, a recordset's BOF/EOF
// positions (see cursor.h), values decoded on demand from the current row.
//
//   Empty ◀── every move finds no row
//   OnRow ──next past the last──▶ AfterLast ──previous──▶ OnRow (last row)
//   OnRow ──previous before the first──▶ BeforeFirst ──next──▶ OnRow (first row)
//   first / last from any position ──▶ OnRow, or Empty when the table has no row
//
// Next at AfterLast and previous at BeforeFirst change nothing. A move that
// fails leaves the position as it was.
//
// Each move and each read of values sees the file as it is at that moment,
// changes of other processes included (see DatabaseContext::readConsistently).
// A move reads the row it lands on; the first read of its values splits it
// into fields, and reads decode from those while the file stays unchanged,
// which a look in memory tells.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "jet/cursor.h"
#include "jet/tables/database_context.h"
#include "jet/tables/row_decoder.h"
#include "jet/tables/table_definition.h"
#include "jet/tables/table_rows.h"

namespace jet {

class TableCursor final : public Cursor {
  public:
    // Opens the cursor on the table's first row; reads the page map and the
    // first data page only.
    static Result<std::unique_ptr<TableCursor>> open(std::shared_ptr<DatabaseContext> context,
                                                     TableDefinition table);

    TableCursor(const TableCursor&) = delete;
    TableCursor& operator=(const TableCursor&) = delete;

    const TableDef& def() const override { return table_.def; }
    bool bof() const override;
    bool eof() const override;

    Status moveFirst() override;
    Status moveLast() override;
    Status moveNext() override;
    Status movePrevious() override;
    Status moveTo(RowId row) override;

    RowId rowId() const override { return current_; }
    Result<Value> value(std::string_view column) override;
    Result<std::vector<Value>> values() override;
    Status readValues(std::vector<Value>& into) override;

    const TableDefinition& definition() const { return table_; }

  private:
    enum class Position { OnRow, BeforeFirst, AfterLast, Empty };

    TableCursor(std::shared_ptr<DatabaseContext> context, TableDefinition table, TableRows rows);

    // Where a move lands, with the row read there.
    struct Landing {
        std::optional<RowId> row;
        std::optional<RowImage> image;  // none when the row could not be read
    };

    // Goes to the landing's row, or to `otherwise` when there is none.
    void land(Landing landing, Position otherwise);
    // Reloads the table's page map when the file changed since it was read,
    // by another process or by this database's own writes.
    Status followChanges();
    // Runs a move's search on the file as it is now and reads the row found.
    template <typename Search>
    Result<Landing> search(Search find);
    // Reads the row at `landing.row`. A row that cannot be read still takes
    // the cursor there: reading its values reports why.
    void readLanded(Landing& landing);
    // Splits the current row into fields_, reading it first when the move
    // did not keep it.
    Status loadFields();
    Status explain(const Status& status) const;
    Result<std::vector<Value>> decodeAll();
    Status decodeAllInto(std::vector<Value>& into);
    // Decodes column `index` of the current row.
    Result<Value> decodeAt(size_t index);

    std::shared_ptr<DatabaseContext> context_;
    TableDefinition table_;
    TableRows rows_;
    RowDecoder decoder_;
    Position position_ = Position::Empty;
    RowId current_;
    std::optional<RowImage> image_;
    std::vector<RawField> fields_;  // of image_ when split_; else storage kept for the next row
    bool split_ = false;
    uint64_t generation_ = 0;  // of the context when rows_ was loaded
    uint64_t ownWrites_ = 0;   // likewise
};

}  // namespace jet
