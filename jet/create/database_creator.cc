/*
 * Lays out a whole new database file in memory and then writes it beside the target under a
 * temporary name before moving it into place. ImageBuilder hands out page numbers in increasing
 * order: first pages 0 and 1, then each table's definition pages, then each table's row pages,
 * long value pages and index tree pages in turn, and last the pages that hold usage map rows.
 * Definitions are serialized twice: once to count their pages, and again after rows, trees and
 * maps have supplied entry counts, root pages and map RowIds. createDatabase refuses an existing
 * file or a hot journal before building anything, so a refused definition leaves nothing on disk.
 */
#include "jet/create/database_creator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "jet/create/creation_header.h"
#include "jet/create/creation_index_tree.h"
#include "jet/create/creation_system_tables.h"
#include "jet/create/creation_table_definition.h"
#include "jet/create/creation_table_layout.h"
#include "jet/file_system.h"
#include "jet/indexes/index_key.h"
#include "jet/journal/journal.h"
#include "jet/pages/data_page_editor.h"
#include "jet/pages/format.h"
#include "jet/tables/long_value.h"
#include "jet/tables/row_layout.h"
#include "jet/tables/value_codec.h"
#include "jet/util/byte_order.h"
#include "jet/util/error_context.h"

namespace jet {
namespace {

constexpr uint16_t kCodePage = 1252;
// Pages with at least this much room are offered for new rows.
constexpr int64_t kFreeMapThreshold = 256;
constexpr double kUnixEpochAsDate = 25569.0;  // 1970-01-01 in days since 1899-12-30

// Converts wall-clock time to the file's day count by adding whole and fractional days to the
// epoch's day number. For example, 43200 seconds after the Unix epoch gives 25569.0 + 0.5 =
// 25569.5.
double currentDate() {
    using namespace std::chrono;
    const double seconds =
        duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
    return kUnixEpochAsDate + seconds / 86400.0;
}

// A usage map still to be stored: its pages, and where its RowId goes.
struct PendingMap {
    std::vector<uint32_t> pages;
    RowId* target = nullptr;
    // Only pages held in dataPages_ may be put in such a map, because the filter calls
    // dataPages_.at on each page; index tree pages are only ever given owner maps.
    bool freeSpaceOnly = false;  // a free-space map: only the pages with room
};

// The rows of MSysRelationships, one per column pair, after checking that
// every table and column named is one of the new tables'.
Result<std::vector<std::vector<Value>>> relationshipRows(
    std::span<const NewTable> tables, std::span<const Relationship> relationships) {
    // Tables are matched with namesMatch, and each row records the table's own spelling of its
    // name rather than the relationship's.
    auto findTable = [&](const std::string& name) -> const NewTable* {
        for (const NewTable& table : tables) {
            if (namesMatch(table.name, name)) return &table;
        }
        return nullptr;
    };
    auto hasColumn = [](const NewTable& table, const std::string& name) {
        for (const NewColumn& column : table.columns) {
            if (namesMatch(column.name, name)) return true;
        }
        return false;
    };
    std::vector<std::vector<Value>> rows;
    for (const Relationship& relationship : relationships) {
        const std::string what = "relationship " + quoted(relationship.name);
        const NewTable* referencing = findTable(relationship.referencingTable);
        const NewTable* referenced = findTable(relationship.referencedTable);
        // A relationship may not name a table that is not among the new tables, even a system one.
        if (relationship.name.empty() || referencing == nullptr || referenced == nullptr) {
            return Status::invalidArgument(what + " needs a name and two of the new tables");
        }
        if (relationship.columns.empty() || relationship.columns.size() > 10) {
            return Status::invalidArgument(what + " needs 1 to 10 column pairs");
        }
        // Each pair carries the pair count and its own position. For example, a relationship with
        // two pairs yields two rows with count 2 and positions 0 and 1.
        const auto count = static_cast<int32_t>(relationship.columns.size());
        for (int32_t i = 0; i < count; ++i) {
            const RelationshipColumn& pair = relationship.columns[static_cast<size_t>(i)];
            if (!hasColumn(*referencing, pair.referencing) ||
                !hasColumn(*referenced, pair.referenced)) {
                return Status::invalidArgument(what + " names a column its tables lack");
            }
            rows.push_back({relationship.name, static_cast<int32_t>(relationship.flags), count, i,
                            referencing->name, pair.referencing, referenced->name,
                            pair.referenced});
        }
    }
    return rows;
}

// Builds one image per instance: nextPage_, the page maps and the pending usage maps only grow, so
// each buildDatabaseImage call makes a fresh builder.
class ImageBuilder {
  public:
    explicit ImageBuilder(JetVersion version) : version_(version), format_(formatFor(version)) {}

    Result<std::vector<uint8_t>> build(std::span<const NewTable> userTables,
                                       std::span<const Relationship> relationships);

  private:
    // Page numbers are never reused or freed, so nextPage_ is also the file's final page count.
    uint32_t allocate() { return nextPage_++; }
    Status placeTable(TableDefinition& table, std::span<const std::vector<Value>> rows);
    Result<std::vector<uint8_t>> storeLongValue(const Column& column, std::vector<uint8_t> data,
                                                std::vector<uint32_t>& lvalPages);
    Status placeUsageMaps();

    JetVersion version_;
    const Format& format_;
    uint32_t nextPage_ = 0;
    // Finished page bytes by page number; pages missing from both this map and dataPages_ end up
    // as zero bytes in the file.
    std::map<uint32_t, std::vector<uint8_t>> images_;
    // Slotted pages still being filled: row pages, long value pages and usage map pages. Each is
    // built into bytes only at the end of build.
    std::map<uint32_t, DataPageEditor> dataPages_;
    // One entry count per real index, in the order of realIndexes, for the final serialization of
    // that table's definition.
    std::map<uint32_t, std::vector<uint32_t>> entryCounts_;  // by tdef page
    std::vector<PendingMap> maps_;
};

Result<std::vector<uint8_t>> ImageBuilder::storeLongValue(const Column& column,
                                                          std::vector<uint8_t> data,
                                                          std::vector<uint32_t>& lvalPages) {
    // Short values are kept in the row itself and take no LVAL page.
    if (data.size() <= kMaxInlineLongValue) return makeInlineLongValue(data);

    // The column's newest LVAL page, or a fresh one when `length` does not fit.
    (void)column;
    // Only the column's newest page is tried, so an earlier page with room left is not revisited.
    // A new page is owned by kLvalOwner, not by the table's definition page.
    auto pageFor = [&](size_t length) -> std::pair<uint32_t, DataPageEditor*> {
        if (!lvalPages.empty()) {
            DataPageEditor& last = dataPages_.at(lvalPages.back());
            if (last.canAdd(length)) return {lvalPages.back(), &last};
        }
        const uint32_t page = allocate();
        lvalPages.push_back(page);
        auto [it, inserted] = dataPages_.emplace(page, DataPageEditor::empty(format_, kLvalOwner));
        return {page, &it->second};
    };

    // A value that fits one row is stored whole, and the field holds a header pointing at that
    // page and slot.
    if (data.size() <= singleRowCapacity(version_)) {
        auto [page, editor] = pageFor(data.size());
        const size_t length = data.size();
        const uint8_t slot = editor->add(std::move(data), 0);
        JET_ASSIGN(auto header, makeSingleRowHeader(length, RowId{page, slot}));
        return std::vector<uint8_t>(header.begin(), header.end());
    }

    // A chain: each chunk links to the next, so the links are filled in
    // once every chunk has its place.
    const size_t capacity = chainChunkCapacity(version_);
    std::vector<std::pair<DataPageEditor*, uint8_t>> chunks;
    std::vector<RowId> refs;
    // Splits the value into pieces of at most `capacity` bytes. For example, 5000 bytes with a
    // capacity of 2000 become chunks of 2000, 2000 and 1000, each needing kChainLinkSize more
    // bytes on its page.
    for (size_t at = 0; at < data.size(); at += capacity) {
        const size_t length = std::min(capacity, data.size() - at);
        std::span<const uint8_t> part(data.data() + at, length);
        auto [page, editor] = pageFor(kChainLinkSize + length);
        // Each chunk starts with an empty link, which the loop below overwrites.
        const uint8_t slot = editor->add(makeChainChunk(RowId{}, part), 0);
        chunks.emplace_back(editor, slot);
        refs.push_back(RowId{page, slot});
    }
    // Writes each chunk's successor into its first four bytes. The last chunk keeps its empty
    // link, which ends the chain.
    for (size_t i = 0; i + 1 < chunks.size(); ++i) {
        auto& bytes = chunks[i].first->row(chunks[i].second).bytes;
        storeU32(bytes, 0, refs[i + 1].toU32());
    }
    JET_ASSIGN(auto header, makeChainHeader(data.size(), refs.front()));
    return std::vector<uint8_t>(header.begin(), header.end());
}

Status ImageBuilder::placeTable(TableDefinition& table, std::span<const std::vector<Value>> rows) {
    TableDef& def = table.def;
    const uint32_t tdefPage = table.pages.front();
    const std::string tableName = quoted(def.name);

    std::vector<uint32_t> rowPages;
    std::map<uint16_t, std::vector<uint32_t>> lvalPages;  // by column number
    std::vector<std::vector<IndexEntry>> entries(table.realIndexes.size());
    uint32_t lastAutoNumber = 0;

    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string where = "table " + tableName + ", row " + std::to_string(r + 1);
        // A row may be shorter than the column list but never longer; the values left out stay
        // NULL.
        if (rows[r].size() > def.columns.size()) {
            return Status::invalidArgument(
                where + ": the row has " + std::to_string(rows[r].size()) +
                " values, but the table has " + std::to_string(def.columns.size()) + " columns");
        }
        // Columns are numbered in the order given, which is the rows' order.
        std::vector<Value> values(def.columns.size(), Null{});
        std::copy(rows[r].begin(), rows[r].end(), values.begin());

        std::vector<std::vector<uint8_t>> storage(def.columns.size());
        std::vector<RawField> fields(def.columns.size());
        for (size_t c = 0; c < def.columns.size(); ++c) {
            const Column& column = def.columns[c];
            const std::string at = where + ", column " + quoted(column.name);
            Value& value = values[c];
            // A NULL AutoNumber takes one more than the largest number seen so far, and an
            // explicit number raises that maximum. For example, rows given NULL, 7, NULL get 1, 7
            // and 8.
            if (column.isAutoNumber()) {
                if (isNull(value)) {
                    value = static_cast<int32_t>(lastAutoNumber + 1);
                } else if (!std::holds_alternative<int32_t>(value)) {
                    return Status::invalidArgument(at + ": an AutoNumber takes a whole number");
                }
                lastAutoNumber =
                    std::max(lastAutoNumber, static_cast<uint32_t>(std::get<int32_t>(value)));
            }
            // A NULL field stays absent and gets no bytes. A Yes/No column is encoded even when
            // NULL, because its value lives in the null-mask bit.
            if (isNull(value) && column.type != ColumnType::Boolean) continue;
            auto encoded = encodeField(version_, column, value, kCodePage);
            // The encoding error gets the row as context, while long value errors below get the
            // column as well.
            if (!encoded) return encoded.status().withContext(where);
            if (column.isLongValue()) {
                auto field =
                    storeLongValue(column, std::move(encoded).value(), lvalPages[column.number]);
                if (!field) return field.status().withContext(at);
                storage[c] = std::move(field).value();
            } else {
                storage[c] = std::move(encoded).value();
            }
            fields[c].present = nullMaskBit(column, value);
            fields[c].bytes = storage[c];
        }
        auto image = buildRow(version_, def, fields);
        if (!image) return image.status().withContext(where);

        // Rows fill the newest row page and then open a new one owned by the definition page, so
        // each table's rows sit on consecutive pages allocated in row order.
        if (rowPages.empty() || !dataPages_.at(rowPages.back()).canAdd(image->size())) {
            rowPages.push_back(allocate());
            dataPages_.emplace(rowPages.back(), DataPageEditor::empty(format_, tdefPage));
        }
        const uint8_t slot = dataPages_.at(rowPages.back()).add(std::move(image).value(), 0);
        const RowId rowId{rowPages.back(), slot};

        for (size_t i = 0; i < def.indexes.size(); ++i) {
            const Index& index = def.indexes[i];
            const RealIndex& real = table.realIndexes[index.realNumber];
            // Under ignoreNulls, a row whose key columns are all NULL gets no entry in that index.
            if (index.ignoresNulls() && isAllNullKey(real.columns, def.columns, values)) continue;
            auto key = buildIndexKey(version_, index, def, values);
            if (!key) return key.status().withContext(where);
            // Entries are grouped by real index number, the layout that buildIndexTree and
            // entryCounts_ expect.
            entries[index.realNumber].push_back({std::move(key).value(), rowId, 0});
        }
    }
    def.rowCount = static_cast<uint32_t>(rows.size());
    def.lastAutoNumber = lastAutoNumber;

    // A unique index refuses two rows with one key.
    for (const Index& index : def.indexes) {
        if (!index.isUnique()) continue;
        auto& list = entries[index.realNumber];
        std::vector<const std::vector<uint8_t>*> keys;
        for (const auto& entry : list) keys.push_back(&entry.key);
        std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
        for (size_t i = 1; i < keys.size(); ++i) {
            if (*keys[i] == *keys[i - 1]) {
                return Status::constraint("table " + tableName + ", index " + quoted(index.name) +
                                          ": two rows have the same key, but the index is unique");
            }
        }
    }

    // Trees allocate their pages through the callback, so they follow the table's row and long
    // value pages. Each real index adds its count to entryCounts_ in the order the final
    // serialization reads them.
    for (size_t i = 0; i < table.realIndexes.size(); ++i) {
        entryCounts_[tdefPage].push_back(static_cast<uint32_t>(entries[i].size()));
        auto tree = buildIndexTree(version_, tdefPage, std::move(entries[i]),
                                   [this] { return allocate(); });
        if (!tree) return tree.status().withContext("table " + tableName);
        table.realIndexes[i].rootPage = tree->rootPage;
        for (auto& [page, bytes] : tree->images) images_[page] = std::move(bytes);
        // The index's usage map lists every page of its tree.
        maps_.push_back({tree->pages, &table.realIndexes[i].usageMap});
    }

    // The same row pages are given twice: once as the owner map and once filtered to pages with
    // room, as the free-space map.
    maps_.push_back({rowPages, &table.ownedPages, false});
    maps_.push_back({rowPages, &table.freePages, true});
    for (LongValueMaps& maps : table.longValueMaps) {
        const auto& pages = lvalPages[maps.columnNumber];
        maps_.push_back({pages, &maps.ownedPages, false});
        maps_.push_back({pages, &maps.freePages, true});
    }
    return Status::ok();
}

Status ImageBuilder::placeUsageMaps() {
    // Map rows go on pages of their own (owner 0), as many as they fill.
    std::vector<uint32_t> mapPages;
    // Caps each inline bitmap at half a page. If a map's pages span more than that,
    // buildInlineUsageMap returns no row and creation fails.
    const size_t maxBitmap = format_.pageSize / 2;
    for (PendingMap& map : maps_) {
        std::vector<uint32_t> pages;
        for (uint32_t page : map.pages) {
            // Free-space maps keep only pages with at least kFreeMapThreshold bytes free, measured
            // after every row and long value has been placed.
            if (!map.freeSpaceOnly || dataPages_.at(page).freeSpace() >= kFreeMapThreshold) {
                pages.push_back(page);
            }
        }
        std::vector<uint8_t> row = buildInlineUsageMap(format_, pages, maxBitmap);
        if (row.empty()) {
            return Status::notSupported("a table's pages lie too far apart for one usage map");
        }
        // Map rows share pages owned by 0, which are allocated last and appear in no usage map.
        if (mapPages.empty() || !dataPages_.at(mapPages.back()).canAdd(row.size())) {
            mapPages.push_back(allocate());
            dataPages_.emplace(mapPages.back(), DataPageEditor::empty(format_, 0));
        }
        const uint8_t slot = dataPages_.at(mapPages.back()).add(std::move(row), 0);
        *map.target = RowId{mapPages.back(), slot};
    }
    return Status::ok();
}

Result<std::vector<uint8_t>> ImageBuilder::build(std::span<const NewTable> userTables,
                                                 std::span<const Relationship> relationships) {
    // Relationships are checked before any page is allocated.
    JET_ASSIGN(auto relationshipRowsNow, relationshipRows(userTables, relationships));
    const double now = currentDate();
    // Pages 0 and 1 are reserved now but written last, because the global map needs the final page
    // count.
    allocate();  // page 0: the header
    allocate();  // page 1: the global usage map

    // Definitions first: their sizes do not depend on where anything else
    // goes, and the catalog needs their page numbers.
    std::vector<NewTable> system = systemTables(version_);
    std::vector<TableDefinition> tables;
    tables.reserve(system.size() + userTables.size());
    for (const NewTable& wanted : system) {
        JET_ASSIGN(auto table, layoutTable(version_, wanted, true));
        tables.push_back(std::move(table));
    }
    // A user table may not repeat the name of a system table or of an earlier user table.
    for (const NewTable& wanted : userTables) {
        for (const TableDefinition& other : tables) {
            if (namesMatch(other.def.name, wanted.name)) {
                return Status::invalidArgument("two tables are named " + quoted(wanted.name));
            }
        }
        JET_ASSIGN(auto table, layoutTable(version_, wanted, false));
        tables.push_back(std::move(table));
    }
    std::vector<CatalogTable> catalog;
    for (TableDefinition& table : tables) {
        // This first serialization has no entry counts, root pages or map RowIds yet. It only
        // sizes the definition, so the final stream must need no more pages than counted here.
        JET_ASSIGN(auto stream, serializeTableDefinition(format_, table));
        const size_t count = tableDefinitionPageCount(format_, stream.size());
        for (size_t i = 0; i < count; ++i) table.pages.push_back(allocate());
        table.def.tdefPage = table.pages.front();
        catalog.push_back(
            {table.def.name, table.def.tdefPage, table.tableType == kTableTypeSystem});
    }
    // The catalog must be the first table, take exactly one page and land on kCatalogTdefPage,
    // which follows pages 0 and 1.
    if (tables.front().pages.size() != 1 || tables.front().pages.front() != kCatalogTdefPage) {
        return Status::invalidArgument("the catalog's definition does not fit its page");
    }

    // Rows, long values and index trees, table by table, so that each
    // table's pages lie together.
    const auto catalogRowsNow = catalogRows(version_, catalog, now);
    const auto aceRows = accessControlRows(version_, catalog);
    for (size_t t = 0; t < tables.size(); ++t) {
        std::span<const std::vector<Value>> rows;
        // System tables other than the catalog, access control and MSysRelationships are placed
        // with no rows.
        if (t == 0)
            rows = catalogRowsNow;
        else if (t == 1)
            rows = aceRows;
        else if (namesMatch(tables[t].def.name, "MSysRelationships"))
            rows = relationshipRowsNow;
        else if (t >= system.size())
            rows = userTables[t - system.size()].rows;
        JET_TRY(placeTable(tables[t], rows));
    }
    // Runs after every table is placed, so the free-space maps see final page fill and every map
    // target already has its definition.
    JET_TRY(placeUsageMaps());

    for (TableDefinition& table : tables) {
        // The final serialization now carries entry counts, index root pages and usage map RowIds,
        // and is split across the pages counted earlier.
        JET_ASSIGN(auto stream,
                   serializeTableDefinition(format_, table, entryCounts_[table.pages.front()]));
        auto pages = splitTableDefinition(format_, stream, table.pages);
        for (size_t i = 0; i < pages.size(); ++i) images_[table.pages[i]] = std::move(pages[i]);
    }
    for (const auto& [number, editor] : dataPages_) {
        auto page = editor.build();
        if (!page) return page.status().withContext("page " + std::to_string(number));
        images_[number] = std::move(page).value();
    }
    // The global map of page 1 must fit its page.
    if (nextPage_ / 8 + 64 > format_.pageSize / 2) {
        return Status::notSupported("the new database would have too many pages (" +
                                    std::to_string(nextPage_) + ")");
    }
    images_[0] = buildHeaderPage(format_, now);
    images_[1] = buildGlobalMapPage(format_, nextPage_);

    // Each page image is copied to offset number × pageSize; unused bytes stay zero.
    std::vector<uint8_t> file(static_cast<size_t>(nextPage_) * format_.pageSize, 0);
    for (const auto& [number, bytes] : images_) {
        std::copy(bytes.begin(), bytes.end(),
                  file.begin() + static_cast<std::ptrdiff_t>(number) * format_.pageSize);
    }
    return file;
}

// A name beside `path` for the file being made, which no other maker picks.
std::string temporaryNameFor(const std::string& path) {
    std::random_device source;
    char suffix[17];
    // Two 32-bit draws give 16 hex digits, and `suffix` holds them plus the terminating NUL. A
    // collision with another maker's name is unlikely.
    std::snprintf(suffix, sizeof suffix, "%08x%08x", source(), source());
    return path + ".new-" + suffix;
}

// A journal left in the middle of a change by an earlier file of this name
// is no use to the new file, and its user may yet want it with that file
// back. An idle journal is harmless: it stays beside a file while any of
// our programs has it open, even after the file was moved away.
Status refuseHotJournal(FileSystem& fs, const std::string& path) {
    const std::string journalPath = Journal::pathFor(path);
    auto journal = Journal::openForReading(fs, journalPath);
    // A missing journal is fine. Any other failure to read it refuses creation, because a hot
    // journal cannot be ruled out.
    if (!journal) {
        if (journal.status().code() == Status::Code::NotFound) return Status::ok();
        return journal.status().withContext(path + ": cannot tell whether " + journalPath +
                                            " holds an unfinished change");
    }
    // Only a journal left mid-change blocks creation; an idle journal is left where it is.
    if (journal->condition() != JournalCondition::Hot) return Status::ok();
    return Status::invalidArgument(
        path + ": " + journalPath +
        " holds an unfinished change to an earlier file of this name, left by a program that "
        "stopped; put that file back under its name and open it to roll the change back, or "
        "move the journal away, before making a new database here");
}

}  // namespace

Result<std::vector<uint8_t>> buildDatabaseImage(JetVersion version,
                                                std::span<const NewTable> tables,
                                                std::span<const Relationship> relationships) {
    return ImageBuilder(version).build(tables, relationships);
}

Status createDatabase(const std::string& path, JetVersion version, std::span<const NewTable> tables,
                      std::span<const Relationship> relationships) {
    return createDatabase(posixFileSystem(), path, version, tables, relationships);
}

Status createDatabase(FileSystem& fs, const std::string& path, JetVersion version,
                      std::span<const NewTable> tables,
                      std::span<const Relationship> relationships) {
    // Both checks come before the image is built, so a refused path costs no layout work.
    JET_ASSIGN(bool exists, fs.fileExists(path));
    if (exists) {
        return Status::invalidArgument(
            path + ": the file already exists; a new database never replaces a file");
    }
    JET_TRY(refuseHotJournal(fs, path));
    // Building the image in full first means a refused table, value or relationship leaves no file
    // behind.
    JET_ASSIGN(auto image, buildDatabaseImage(version, tables, relationships));

    // Made as every new file is, with the permissions the user's umask
    // leaves: the process's umask, shared by its threads, is not touched.
    const std::string temp = temporaryNameFor(path);
    auto made = fs.createFile(temp);
    if (!made) return made.status().withContext(path + ": cannot make a file beside it");
    // Syncing runs only if the write succeeded.
    Status status = (*made)->writeAt(0, image);
    if (status) status = (*made)->sync();
    // Closes the temporary file before it is renamed or removed.
    made->reset();
    // Named only once whole and durable; never over a file that appeared.
    if (status) {
        status = fs.moveToNewName(temp, path);
        // An InvalidArgument from the move means the name was taken in the meantime. The temporary
        // file is removed and the status is returned as it is.
        if (!status && status.code() == Status::Code::InvalidArgument) {
            (void)fs.removeFile(temp);
            return status;
        }
    }
    // Any other write, sync or move failure also removes the temporary file, and the status gains
    // the path as context.
    if (!status) {
        (void)fs.removeFile(temp);
        return status.withContext(path);
    }
    // Syncs the folder so that the new name itself survives a crash.
    return fs.syncFolderOf(path).withContext(path);
}

}  // namespace jet
