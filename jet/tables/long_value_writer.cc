#include "jet/tables/long_value_writer.h"

#include <optional>
#include <set>
#include <string>

#include "jet/pages/data_page_editor.h"
#include "jet/util/byte_order.h"

namespace jet {

Result<RowId> LongValueWriter::addRow(const LongValueMaps* maps, std::span<const uint8_t> row,
                                      uint32_t* lastPage) {
    // A column without maps has no page to come back to.
    if (maps == nullptr) lastPage = nullptr;
    if (lastPage != nullptr && *lastPage != 0 && *lastPage < pages_.pageCount()) {
        JET_ASSIGN(auto bytes, pages_.read(*lastPage));
        if (bytes[0] == static_cast<uint8_t>(PageType::Data) &&
            loadU32(bytes, kDataOwnerOffset) == kLvalOwner) {
            JET_ASSIGN(auto inPlace,
                       DataPageEditor::canAppend(format_, *lastPage, bytes, row.size()));
            if (inPlace == DataPageEditor::InPlace::Fits) {
                JET_ASSIGN(auto* page, pages_.modify(*lastPage));
                return RowId{*lastPage, DataPageEditor::append(format_, *page, row, 0)};
            }
        }
    }
    JET_ASSIGN(RowId added, addRowFound(maps, row));
    if (lastPage != nullptr) *lastPage = added.page;
    return added;
}

Result<RowId> LongValueWriter::addRowFound(const LongValueMaps* maps,
                                           std::span<const uint8_t> row) {
    if (maps != nullptr) {
        JET_ASSIGN(auto last, allocator_.lastInMap(maps->ownedPages));
        if (last && *last < pages_.pageCount()) {
            JET_ASSIGN(auto bytes, pages_.read(*last));
            if (bytes[0] == static_cast<uint8_t>(PageType::Data) &&
                loadU32(bytes, kDataOwnerOffset) == kLvalOwner) {
                JET_ASSIGN(auto inPlace,
                           DataPageEditor::canAppend(format_, *last, bytes, row.size()));
                if (inPlace == DataPageEditor::InPlace::Fits) {
                    JET_ASSIGN(auto* page, pages_.modify(*last));
                    return RowId{*last, DataPageEditor::append(format_, *page, row, 0)};
                }
                // A packed page without room would have none once taken apart either.
                std::optional<DataPageEditor> editor;
                if (inPlace == DataPageEditor::InPlace::NotPacked) {
                    JET_ASSIGN(editor, DataPageEditor::parse(format_, *last, bytes));
                }
                if (editor && editor->canAdd(row.size())) {
                    uint8_t slot = editor->add(std::vector<uint8_t>(row.begin(), row.end()), 0);
                    JET_ASSIGN(auto built, editor->build());
                    JET_TRY(pages_.write(*last, std::move(built)));
                    return RowId{*last, slot};
                }
            }
        }
    }
    JET_ASSIGN(uint32_t page, allocator_.allocate());
    JET_ASSIGN(auto* fresh, pages_.modify(page));
    DataPageEditor::initialize(format_, *fresh, kLvalOwner);
    JET_ASSIGN(auto inPlace, DataPageEditor::canAppend(format_, page, *fresh, row.size()));
    if (inPlace != DataPageEditor::InPlace::Fits) {
        return Status::invalidArgument("a long-value row of " + std::to_string(row.size()) +
                                       " bytes does not fit on a page");
    }
    uint8_t slot = DataPageEditor::append(format_, *fresh, row, 0);
    if (maps != nullptr) {
        JET_TRY(allocator_.setInMap(maps->ownedPages, page, true));
        JET_TRY(allocator_.setInMap(maps->freePages, page, true));
    }
    return RowId{page, slot};
}

Result<std::vector<uint8_t>> LongValueWriter::write(const LongValueMaps* maps,
                                                    std::span<const uint8_t> data,
                                                    uint32_t* lastPage) {
    if (data.size() > kMaxLongValueLength) {
        return Status::invalidArgument("a long value of " + std::to_string(data.size()) +
                                       " bytes is larger than a field can hold");
    }
    if (data.size() <= kMaxInlineLongValue) return makeInlineLongValue(data);
    // One row needs its slot too; keep a little of the page for the row table.
    if (data.size() + 2 <= singleRowCapacity(format_.version)) {
        JET_ASSIGN(RowId where, addRow(maps, data, lastPage));
        JET_ASSIGN(auto header, makeSingleRowHeader(data.size(), where));
        return std::vector<uint8_t>(header.begin(), header.end());
    }
    // A chain, written from its last chunk so each knows the next one.
    size_t chunk = chainChunkCapacity(format_.version);
    size_t chunks = (data.size() + chunk - 1) / chunk;
    RowId next;
    for (size_t i = chunks; i-- > 0;) {
        size_t from = i * chunk;
        size_t length = std::min(chunk, data.size() - from);
        JET_ASSIGN(next, addRow(maps, makeChainChunk(next, data.subspan(from, length)), lastPage));
    }
    JET_ASSIGN(auto header, makeChainHeader(data.size(), next));
    return std::vector<uint8_t>(header.begin(), header.end());
}

Status LongValueWriter::release(const LongValueMaps* maps, std::span<const uint8_t> field) {
    std::vector<uint8_t> holder;
    LongValueRowFetcher fetch = [&](RowId ref) -> Result<std::span<const uint8_t>> {
        if (ref.page >= pages_.pageCount()) {
            return Status::corruption("a long value points beyond the end of the file");
        }
        JET_ASSIGN(auto bytes, pages_.read(ref.page));
        JET_ASSIGN(auto editor, DataPageEditor::parse(format_, ref.page, bytes));
        if (editor.owner() != kLvalOwner || ref.slot >= editor.rowCount() ||
            editor.row(ref.slot).flags == kRowDeleted) {
            return Status::corruption("a long value points at page " + std::to_string(ref.page) +
                                      ", row " + std::to_string(ref.slot) +
                                      ", which holds no long value");
        }
        holder = editor.row(ref.slot).bytes;
        return std::span<const uint8_t>(holder);
    };
    JET_ASSIGN(auto rows, longValueRows(field, fetch));
    std::set<uint32_t> touched;
    for (RowId ref : rows) {
        JET_ASSIGN(auto bytes, pages_.read(ref.page));
        JET_ASSIGN(auto editor, DataPageEditor::parse(format_, ref.page, bytes));
        editor.row(ref.slot) = {kRowDeleted, {}};
        JET_ASSIGN(auto built, editor.build());
        JET_TRY(pages_.write(ref.page, std::move(built)));
        touched.insert(ref.page);
    }
    // A page left without a value goes back to the file, so replaced values
    // do not pile up (a page outside the column's maps is left alone).
    if (maps == nullptr) return Status::ok();
    for (uint32_t page : touched) {
        JET_ASSIGN(auto bytes, pages_.read(page));
        JET_ASSIGN(auto editor, DataPageEditor::parse(format_, page, bytes));
        bool empty = true;
        for (size_t slot = 0; slot < editor.rowCount(); ++slot) {
            if (editor.row(slot).flags != kRowDeleted) empty = false;
        }
        if (!empty) continue;
        JET_TRY(allocator_.setInMap(maps->ownedPages, page, false));
        JET_TRY(allocator_.setInMap(maps->freePages, page, false));
        JET_TRY(allocator_.release(page));
    }
    return Status::ok();
}

}  // namespace jet
