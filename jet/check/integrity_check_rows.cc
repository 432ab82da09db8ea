/*
 * Checks one table's rows by walking the data pages booked under its data owner, decoding each
 * live row and following overflow headers to their target rows. Memo and OLE values are read
 * through a fetcher that records which LVAL rows each value reaches. Faults go to the shared
 * CheckState's report. Overflow targets and header counts are gathered during the walk and
 * compared only after every page, then the live-row count and the largest AutoNumber are checked
 * against the definition. The LVAL rows used are recorded in state.lvalUsers across all tables, so
 * noteUnusedLongValues gives a true answer only after checkTableRows has run for every table.
 */
#include "jet/check/integrity_check_rows.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "jet/check/integrity_check_pages.h"
#include "jet/pages/data_page.h"
#include "jet/tables/long_value.h"
#include "jet/tables/long_value_reader.h"
#include "jet/tables/row_layout.h"
#include "jet/tables/value_codec.h"
#include "jet/util/byte_order.h"

namespace jet {
namespace {

// A long value cannot hold more than its 30-bit length says, nor more than the file.
constexpr uint64_t kLongValueLimit = 0x3FFFFFFF;

// Puts the page above an 8-bit slot, so page 12, row 3 gives 12 << 8 | 3 = 3075; callers pass
// slots taken from RowId's byte-wide slot.
uint64_t rowKey(uint32_t page, uint32_t slot) {
    return uint64_t{page} << 8 | slot;
}

class TableRowChecker {
  public:
    // table_ and def_ refer into state.tables, so that vector must not grow or move while a
    // checker lives.
    TableRowChecker(CheckState& state, size_t tableIndex)
        : state_(state),
          tableIndex_(tableIndex),
          table_(state.tables[tableIndex]),
          def_(table_.definition->def),
          fetchLongValueRow_(makeLongValueRowFetcher(state.db.pages, state.format())) {}

    // Live rows are Normal rows and overflow headers; overflow targets carry a header's data and
    // are not counted. The three checks after the loop need every page walked first, because a
    // header may point to a page that comes later.
    void run(const LiveRowVisitor& visit) {
        uint64_t live = 0;
        for (uint32_t number : state_.ledger.pagesOf(table_.dataOwner)) {
            if (state_.ledger.use(number) != PageUse::TableData) continue;
            auto page = state_.db.pages.page(number);
            if (!page) continue;  // reported with the page's layout
            auto dataPage = DataPage::open(state_.format(), *page);
            if (!dataPage) continue;
            // The slot is narrowed to RowId's uint8_t wherever it is stored.
            for (uint32_t slot = 0; slot < dataPage->rowCount(); ++slot) {
                switch (dataPage->rowKind(slot)) {
                    case RowKind::Deleted:
                        break;
                    case RowKind::OverflowTarget:
                        targets_.push_back(RowId{number, static_cast<uint8_t>(slot)});
                        break;
                    case RowKind::Normal:
                    case RowKind::OverflowHeader:
                        ++live;
                        checkLiveRow(*dataPage, slot, visit);
                        break;
                }
            }
        }
        checkTargetsHaveOneHeader();
        checkRowCount(live);
        checkAutoNumber();
    }

  private:
    std::string where(RowId id) const { return table_.label() + ", " + rowLabel(id.page, id.slot); }

    void fault(IssueArea area, std::string text) { state_.report.addFault(area, std::move(text)); }

    // The coverage count rises before decoding, so rows that fail still count. Every path below
    // calls visit exactly once, with nullptr whenever a fault was reported, so the visitor sees
    // each live row.
    void checkLiveRow(const DataPage& page, uint32_t slot, const LiveRowVisitor& visit) {
        const RowId id{page.number(), static_cast<uint8_t>(slot)};
        state_.rowChecked();
        auto row = page.row(slot);
        if (!row) {
            state_.report.addFault(IssueArea::Row, table_.label(), row.status());
            visit(id, nullptr);
            return;
        }
        std::span<const uint8_t> bytes = row->bytes;
        // overflowTarget stores the target's page here before it returns a span into that page's
        // row, and this variable stays in scope through decodeRow.
        PageRef targetPage;
        if (row->kind == RowKind::OverflowHeader) {
            auto target = overflowTarget(id, bytes, targetPage);
            if (!target) {
                visit(id, nullptr);
                return;
            }
            bytes = *target;
        }
        // The visitor gets the header's id even when the bytes came from the overflow row.
        auto values = decodeRow(id, bytes);
        visit(id, values ? &*values : nullptr);
    }

    // The bytes of the row an overflow header points to, or nullopt (with a
    // fault) when it does not point to an overflow row of this table.
    std::optional<std::span<const uint8_t>> overflowTarget(RowId header,
                                                           std::span<const uint8_t> bytes,
                                                           PageRef& holder) {
        // The pointer is the first 4 bytes of the header, read as a u32 and split by
        // RowId::fromU32.
        if (bytes.size() < 4) {
            fault(IssueArea::Overflow, where(header) + ": the overflow header has " +
                                           std::to_string(bytes.size()) +
                                           " bytes, too few for its pointer");
            return std::nullopt;
        }
        const RowId target = RowId::fromU32(loadU32(bytes, 0));
        const std::string pointsTo = where(header) + ": the overflow header points to " +
                                     rowLabel(target.page, target.slot) + ", ";
        // One ledger test covers both a page past the file and a page of another owner; only the
        // wording tells the two apart.
        if (!state_.ledger.isUsedBy(target.page, PageUse::TableData, table_.dataOwner)) {
            std::string what = target.page >= state_.pageCount()
                                   ? "beyond the end of the file"
                                   : "which is not a data page of this table";
            fault(IssueArea::Overflow, pointsTo + what);
            return std::nullopt;
        }
        auto page = state_.db.pages.page(target.page);
        if (!page) return std::nullopt;
        auto dataPage = DataPage::open(state_.format(), *page);
        if (!dataPage) return std::nullopt;  // reported with the page's layout
        if (target.slot >= dataPage->rowCount()) {
            fault(IssueArea::Overflow, pointsTo + "but that page has only " +
                                           std::to_string(dataPage->rowCount()) + " rows");
            return std::nullopt;
        }
        const RowKind kind = dataPage->rowKind(target.slot);
        if (kind != RowKind::OverflowTarget) {
            const char* what = kind == RowKind::Deleted  ? "a deleted row"
                               : kind == RowKind::Normal ? "an ordinary row, not an overflow row"
                                                         : "another overflow header";
            fault(IssueArea::Overflow, pointsTo + what);
            return std::nullopt;
        }
        // The header is counted before the target's bytes are read, so a target that fails to read
        // is not also reported as having no header.
        ++headersOf_[rowKey(target.page, target.slot)];
        auto row = dataPage->row(target.slot);
        if (!row) {
            state_.report.addFault(IssueArea::Row, where(header), row.status());
            return std::nullopt;
        }
        holder = *page;
        return row->bytes;
    }

    // A column that fails is reported and replaced by Null, so the later columns are still decoded
    // and their own faults still appear; any failure makes the whole row nullopt. AutoNumbers are
    // noted only from values that decoded.
    std::optional<std::vector<Value>> decodeRow(RowId id, std::span<const uint8_t> bytes) {
        auto fields = splitRow(state_.version(), def_, bytes);
        if (!fields) {
            state_.report.addFault(IssueArea::Row, where(id), fields.status());
            return std::nullopt;
        }
        std::vector<Value> values;
        values.reserve(def_.columns.size());
        bool whole = true;
        for (size_t i = 0; i < def_.columns.size(); ++i) {
            const Column& column = def_.columns[i];
            const RawField& field = (*fields)[i];
            std::optional<Value> value;
            if (column.isLongValue()) {
                // An absent memo or OLE field is Null without any LVAL read.
                value = field.present ? readLongValue(id, column, field) : Value(Null{});
            } else {
                auto decoded =
                    decodeField(state_.version(), column, field, state_.db.header.codePage);
                if (decoded) {
                    value = std::move(*decoded);
                } else {
                    state_.report.addFault(IssueArea::Row,
                                           where(id) + ", column \"" + column.name + "\"",
                                           decoded.status());
                }
            }
            if (!value) {
                whole = false;
                values.emplace_back(Null{});
                continue;
            }
            noteAutoNumber(column, *value);
            values.push_back(std::move(*value));
        }
        if (!whole) return std::nullopt;
        return values;
    }

    // The fetch wrapper records every LVAL row reached, in order, in `used`, and each distinct
    // page not booked under the column's long-value owner in `outside`. A reference past the file
    // is refused before it is recorded or fetched.
    std::optional<Value> readLongValue(RowId id, const Column& column, const RawField& field) {
        const std::string at = where(id) + ", column \"" + column.name + "\"";
        auto owner = table_.lvalOwners.find(column.number);
        std::vector<RowId> used;
        std::vector<uint32_t> outside;
        LongValueRowFetcher fetch = [&](RowId ref) -> Result<std::span<const uint8_t>> {
            if (ref.page >= state_.pageCount()) {
                return Status::corruption("its LVAL row " + rowLabel(ref.page, ref.slot) +
                                          " lies beyond the end of the file");
            }
            used.push_back(ref);
            if (owner == table_.lvalOwners.end() ||
                !state_.ledger.isUsedBy(ref.page, PageUse::LongValues, owner->second)) {
                if (std::find(outside.begin(), outside.end(), ref.page) == outside.end()) {
                    outside.push_back(ref.page);
                }
            }
            return fetchLongValueRow_(ref);
        };
        // The limit is the smaller of the 30-bit maximum and the file size: a 100-page file with
        // 4096-byte pages allows 409600 bytes. The narrowing cast is exact because the result
        // never exceeds 0x3FFFFFFF.
        const uint64_t fileBytes = uint64_t{state_.pageCount()} * state_.format().pageSize;
        const auto limit = static_cast<uint32_t>(std::min(kLongValueLimit, fileBytes));
        auto data = jet::readLongValue(field.bytes, fetch, limit);
        if (!data) {
            state_.report.addFault(IssueArea::LongValue, at, data.status());
            return std::nullopt;
        }
        // Only values that reached an LVAL row are counted, not values held inline in the row.
        if (!used.empty()) ++state_.report.coverage().longValues;
        // A value on pages outside the map is reported, but it is still decoded and returned.
        if (!outside.empty()) {
            std::sort(outside.begin(), outside.end());
            fault(IssueArea::LongValue,
                  at + ": the value lies on page(s) " + pageList(outside) +
                      (owner == table_.lvalOwners.end()
                           ? ", and the column has no long-value map"
                           : ", which the column's long-value map does not list"));
        }
        // The first value to reach an LVAL row claims it in lvalUsers for the whole check; each
        // later value that reaches the same row gets a fault naming that first user.
        for (const RowId& ref : used) {
            CheckState::LvalUser user{tableIndex_, column.number, id.page, id.slot};
            auto [it, added] = state_.lvalUsers.emplace(ref.toU32(), user);
            if (added) continue;
            const CheckState::LvalUser& other = it->second;
            const CheckedTable& otherTable = state_.tables[other.table];
            std::string otherColumn;
            // Without a definition the other column's name stays empty in the message.
            if (otherTable.definition) {
                for (const Column& c : otherTable.definition->def.columns) {
                    if (c.number == other.columnNumber) otherColumn = c.name;
                }
            }
            fault(IssueArea::LongValue,
                  at + ": the value shares its LVAL row " + rowLabel(ref.page, ref.slot) +
                      " with " + otherTable.label() + ", " + rowLabel(other.page, other.slot) +
                      ", column \"" + otherColumn + "\"");
        }
        return decodeLongValue(state_.version(), column, *data, state_.db.header.codePage);
    }

    // Only Long AutoNumber columns are tracked. With several such columns, the name kept is the
    // one holding the largest number, and on a tie the column seen first stays.
    void noteAutoNumber(const Column& column, const Value& value) {
        if (!column.isAutoNumber() || column.type != ColumnType::Long) return;
        if (const auto* number = std::get_if<int32_t>(&value)) {
            if (!largestAutoNumber_ || *number > largestAutoNumber_->second) {
                largestAutoNumber_ = {column.name, *number};
            }
        }
    }

    // A target with no header, or with two or more, is a fault.
    void checkTargetsHaveOneHeader() {
        for (const RowId& target : targets_) {
            auto found = headersOf_.find(rowKey(target.page, target.slot));
            const uint32_t headers = found == headersOf_.end() ? 0 : found->second;
            if (headers == 1) continue;
            fault(
                IssueArea::Overflow,
                where(target) + ": " +
                    (headers == 0 ? std::string("an overflow row that no overflow header points to")
                                  : "an overflow row that " + std::to_string(headers) +
                                        " overflow headers point to"));
        }
    }

    // For system tables a mismatch is only a note.
    void checkRowCount(uint64_t live) {
        const uint32_t stored = def_.rowCount;
        if (stored == live) return;
        std::string text = table_.label() + ": its definition counts " + std::to_string(stored) +
                           " rows, the table holds " + std::to_string(live);
        if (table_.isSystem) {
            state_.report.addNote(IssueArea::RowCount,
                                  text + " (Access keeps system tables' counts loosely)");
        } else {
            fault(IssueArea::RowCount, text);
        }
    }

    // The next AutoNumber is the stored last one plus one: it must not be a
    // number a row already has.
    void checkAutoNumber() {
        if (!largestAutoNumber_) return;
        // The stored value is compared as a signed int32. With last 41, a row holding 42 is a
        // fault because 42 would be handed out again; a row holding 41 passes.
        const auto last = static_cast<int32_t>(def_.lastAutoNumber);
        if (largestAutoNumber_->second <= last) return;
        fault(IssueArea::RowCount, table_.label() +
                                       ": its definition says the last AutoNumber "
                                       "handed out was " +
                                       std::to_string(last) + ", but column \"" +
                                       largestAutoNumber_->first + "\" holds " +
                                       std::to_string(largestAutoNumber_->second));
    }

    CheckState& state_;
    size_t tableIndex_;
    const CheckedTable& table_;
    const TableDef& def_;
    LongValueRowFetcher fetchLongValueRow_;
    std::vector<RowId> targets_;
    std::unordered_map<uint64_t, uint32_t> headersOf_;
    std::optional<std::pair<std::string, int32_t>> largestAutoNumber_;
};

}  // namespace

// A fresh checker is built for each table, so only CheckState carries anything from one table to
// the next.
void checkTableRows(CheckState& state, size_t tableIndex, const LiveRowVisitor& visit) {
    TableRowChecker(state, tableIndex).run(visit);
}

// For each memo/OLE column, counts the non-deleted rows on its LVAL pages that no value claimed in
// lvalUsers, and lists each page holding one once, in ledger order. Deleted rows are never
// counted.
void noteUnusedLongValues(CheckState& state) {
    for (const CheckedTable& table : state.tables) {
        for (const auto& [columnNumber, owner] : table.lvalOwners) {
            size_t unused = 0;
            std::vector<uint32_t> pages;
            for (uint32_t number : state.ledger.pagesOf(owner)) {
                if (state.ledger.use(number) != PageUse::LongValues) continue;
                auto page = state.db.pages.page(number);
                if (!page) continue;
                auto dataPage = DataPage::open(state.format(), *page);
                if (!dataPage) continue;
                bool any = false;
                for (uint32_t slot = 0; slot < dataPage->rowCount(); ++slot) {
                    if (dataPage->rowKind(slot) == RowKind::Deleted) continue;
                    // The key is the same RowId-as-u32 that readLongValue stores.
                    if (state.lvalUsers.count(RowId{number, static_cast<uint8_t>(slot)}.toU32()) ==
                        0) {
                        ++unused;
                        any = true;
                    }
                }
                if (any) pages.push_back(number);
            }
            if (unused == 0) continue;
            state.report.addNote(IssueArea::LongValue,
                                 state.ledger.ownerName(owner) + ": " + std::to_string(unused) +
                                     " long-value row(s) on page(s) " + pageList(pages) +
                                     " that no row points to");
        }
    }
}

}  // namespace jet
