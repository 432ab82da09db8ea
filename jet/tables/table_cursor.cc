/*
 * Keeps a position in one table's rows, moved first, last, next, previous or to a given row id,
 * and decodes the values of the row it is on. Each move and each read runs inside the context's
 * readConsistently and first calls followChanges, which reopens the rows when the context's
 * generation or ownWrites moved on since the cursor last looked. A move that finds a row keeps its
 * image, read in the same pass; one that finds none leaves the cursor Empty, BeforeFirst or
 * AfterLast. Values are read by splitting the image once into fields_, which is reused from row to
 * row, then decoding by column.
 */
#include "jet/tables/table_cursor.h"

#include "jet/util/error_context.h"

namespace jet {

Result<std::unique_ptr<TableCursor>> TableCursor::open(std::shared_ptr<DatabaseContext> context,
                                                       TableDefinition table) {
    // Copied before `table` is moved into the cursor, for the message should opening its rows
    // fail.
    std::string name = table.def.name;
    auto rows = TableRows::open(*context, table);
    if (!rows) return inTable(rows.status(), context->fileName(), name);
    std::unique_ptr<TableCursor> cursor(
        new TableCursor(std::move(context), std::move(table), std::move(*rows)));
    // A new cursor stands on the first row, or is Empty for a table without rows; if that read
    // fails, the cursor is dropped and the error returned.
    JET_TRY(cursor->moveFirst());
    return cursor;
}

TableCursor::TableCursor(std::shared_ptr<DatabaseContext> context, TableDefinition table,
                         TableRows rows)
    : context_(std::move(context)),
      table_(std::move(table)),
      rows_(std::move(rows)),
      decoder_(*context_, table_.def),
      generation_(context_->generation()),
      ownWrites_(context_->ownWrites) {}

// Compares against the generation and ownWrites seen last, so that a cursor whose database changed
// does not go on from stale rows.
Status TableCursor::followChanges() {
    if (context_->generation() == generation_ && context_->ownWrites == ownWrites_) {
        return Status::ok();
    }
    // On failure this returns before the cached state and counters are updated, so the next call
    // tries again.
    JET_ASSIGN(rows_, TableRows::open(*context_, table_));
    image_.reset();
    split_ = false;
    generation_ = context_->generation();
    ownWrites_ = context_->ownWrites;
    return Status::ok();
}

// A failed read leaves the image unset; loadFields then reads the row again and reports that error
// itself.
void TableCursor::readLanded(Landing& landing) {
    auto image = rows_.read(*landing.row);
    if (image) landing.image = std::move(*image);
}

template <typename Search>
Result<TableCursor::Landing> TableCursor::search(Search find) {
    // The search and the read of the row it finds happen in one consistent pass, after any change
    // is followed.
    return context_->readConsistently([&]() -> Result<Landing> {
        JET_TRY(followChanges());
        Landing landing;
        JET_ASSIGN(landing.row, find());
        if (landing.row) readLanded(landing);
        return landing;
    });
}

bool TableCursor::bof() const {
    return position_ == Position::BeforeFirst || position_ == Position::Empty;
}

bool TableCursor::eof() const {
    return position_ == Position::AfterLast || position_ == Position::Empty;
}

// The split fields belong to the row before, so split_ is cleared even when the image is kept.
void TableCursor::land(Landing landing, Position otherwise) {
    image_ = std::move(landing.image);
    split_ = false;
    if (landing.row) {
        position_ = Position::OnRow;
        current_ = *landing.row;
    } else {
        position_ = otherwise;
    }
}

Status TableCursor::explain(const Status& status) const {
    return inTable(status, context_->fileName(), table_.def.name);
}

Status TableCursor::moveFirst() {
    auto found = search([this] { return rows_.first(); });
    if (!found) return explain(found.status());
    land(std::move(*found), Position::Empty);
    return Status::ok();
}

Status TableCursor::moveLast() {
    auto found = search([this] { return rows_.last(); });
    if (!found) return explain(found.status());
    land(std::move(*found), Position::Empty);
    return Status::ok();
}

// From BeforeFirst this restarts at the first row; past the last row the cursor becomes AfterLast
// and stays there.
Status TableCursor::moveNext() {
    switch (position_) {
        case Position::Empty:
        case Position::AfterLast:
            return Status::ok();
        case Position::BeforeFirst:
            return moveFirst();
        case Position::OnRow:
            break;
    }
    auto found = search([this] { return rows_.next(current_); });
    if (!found) return explain(found.status());
    land(std::move(*found), Position::AfterLast);
    return Status::ok();
}

// The mirror of moveNext: before the first row it becomes BeforeFirst, and from AfterLast it goes
// back to the last row.
Status TableCursor::movePrevious() {
    switch (position_) {
        case Position::Empty:
        case Position::BeforeFirst:
            return Status::ok();
        case Position::AfterLast:
            return moveLast();
        case Position::OnRow:
            break;
    }
    auto found = search([this] { return rows_.previous(current_); });
    if (!found) return explain(found.status());
    land(std::move(*found), Position::BeforeFirst);
    return Status::ok();
}

Status TableCursor::moveTo(RowId row) {
    // Reading the row proves the page is one of this table's data pages and
    // the slot holds a live row.
    auto landing = context_->readConsistently([&]() -> Result<Landing> {
        JET_TRY(followChanges());
        Landing found;
        JET_ASSIGN(found.image, rows_.read(row));
        found.row = row;
        return found;
    });
    if (!landing) return explain(landing.status());
    land(std::move(*landing), Position::Empty);
    return Status::ok();
}

Status TableCursor::loadFields() {
    if (position_ != Position::OnRow) {
        return explain(
            Status::notFound("no current row (the cursor is before the first or "
                             "after the last row)"));
    }
    // The fields are already split for this row; a scan that reads several values of one row
    // splits it only once.
    if (split_) return Status::ok();
    if (!image_) {
        auto image = rows_.read(current_);
        if (!image) return explain(image.status());
        image_ = std::move(*image);
    }
    // Into the fields of the row before: a scan allocates no fields per row.
    Status split = decoder_.splitInto(image_->bytes, fields_);
    if (!split) {
        return explain(split.withContext("page " + std::to_string(current_.page) + ", row " +
                                         std::to_string(current_.slot)));
    }
    split_ = true;
    return Status::ok();
}

// The index is a column's place in def.columns, and the split fields are expected to have one
// entry per column.
Result<Value> TableCursor::decodeAt(size_t index) {
    if (index >= fields_.size()) {
        return explain(Status::corruption("the row layout lost a column"));
    }
    auto decoded = decoder_.decode(table_.def.columns[index], fields_[index]);
    if (!decoded) {
        return explain(decoded.status().withContext("page " + std::to_string(current_.page) +
                                                    ", row " + std::to_string(current_.slot)));
    }
    return decoded;
}

Result<Value> TableCursor::value(std::string_view column) {
    const Column* found = table_.def.findColumn(column);
    if (found == nullptr) {
        return explain(Status::notFound("no column \"" + std::string(column) + "\""));
    }
    return context_->readConsistently([&]() -> Result<Value> {
        JET_TRY(followChanges());
        JET_TRY(loadFields());
        // The column's place in def.columns, taken from where findColumn's pointer lies in that
        // vector.
        return decodeAt(static_cast<size_t>(found - table_.def.columns.data()));
    });
}

Result<std::vector<Value>> TableCursor::values() {
    return context_->readConsistently([this]() -> Result<std::vector<Value>> {
        JET_TRY(followChanges());
        return decodeAll();
    });
}

Status TableCursor::readValues(std::vector<Value>& into) {
    return context_->readConsistently([&]() -> Status {
        JET_TRY(followChanges());
        return decodeAllInto(into);
    });
}

Result<std::vector<Value>> TableCursor::decodeAll() {
    std::vector<Value> result;
    JET_TRY(decodeAllInto(result));
    return result;
}

Status TableCursor::decodeAllInto(std::vector<Value>& into) {
    JET_TRY(loadFields());
    if (fields_.size() != table_.def.columns.size()) {
        return explain(Status::corruption("the row layout lost a column"));
    }
    // Each value decoded where it stays, without a Result per field.
    into.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
        Status decoded = decoder_.decodeInto(table_.def.columns[i], fields_[i], into[i]);
        if (!decoded) {
            return explain(decoded.withContext("page " + std::to_string(current_.page) + ", row " +
                                               std::to_string(current_.slot)));
        }
    }
    return Status::ok();
}

}  // namespace jet
