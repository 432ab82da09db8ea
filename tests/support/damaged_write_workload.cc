/*
 * Runs one byte image through the write side of the database. Run copies the bytes into a fresh
 * memory file system and checks the file. It then opens it read-write and, on each of the first
 * kMaxTables tables, makes an insert, two updates and a delete, and checks the file again. Every
 * change goes through change(), which snapshots the file's bytes, counts the change as made or
 * refused, and records a fault when a refused change altered the bytes. expectMessage() turns an
 * error without a message into a fault. A fault from the constructor makes go() return at once,
 * with no check run.
 */
#include "tests/support/damaged_write_workload.h"

#include <memory>
#include <utility>

#include "jet/check/integrity_check.h"
#include "jet/database.h"
#include "jet/file_system.h"

namespace testsupport {

namespace {

constexpr char kPath[] = "damaged.mdb";
// Work per file is capped: a damaged catalog may list many tables.
constexpr size_t kMaxTables = 8;

// A value of the column's type. `longLength` sizes memo and OLE values.
jet::Value valueFor(const jet::Column& column, size_t longLength, uint8_t seed) {
    // Each case derives its value from seed. Numeric, and any type not listed, falls out of the
    // switch to the Null below.
    switch (column.type) {
        case jet::ColumnType::Boolean:
            return (seed & 1) != 0;
        case jet::ColumnType::Byte:
            return uint8_t{seed};
        case jet::ColumnType::Integer:
            return int16_t{seed};
        case jet::ColumnType::Long:
            return int32_t{seed} + 1000;
        case jet::ColumnType::Currency:
            return jet::Currency{int64_t{seed} * 10000};
        case jet::ColumnType::Single:
            return float(seed) / 4;
        case jet::ColumnType::Double:
            return double(seed) / 8;
        case jet::ColumnType::DateTime:
            return jet::DateTime{40000.5 + seed};
        case jet::ColumnType::Guid:
            return jet::Guid{{seed, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
        case jet::ColumnType::Binary:
            return jet::Bytes(4, seed);
        case jet::ColumnType::Text:
            // Length 1 to 8 from seed % 8: seed 11 gives 11 % 8 + 1 = 4 copies of 'a' + 11, so
            // "llll".
            return std::string(seed % 8u + 1, char('a' + seed % 26));
        case jet::ColumnType::Memo:
            return std::string(longLength, char('A' + seed % 26));
        case jet::ColumnType::Ole:
            return jet::Bytes(longLength, seed);
        case jet::ColumnType::Numeric:
            break;
    }
    return jet::Null{};
}

// AutoNumber columns get no value, so the database fills them in. Every other column gets one, in
// the order of the definition.
jet::ColumnValues rowFor(const jet::TableDef& def, size_t longLength, uint8_t seed) {
    jet::ColumnValues values;
    for (const auto& column : def.columns) {
        if (column.isAutoNumber()) continue;
        values.emplace_back(column.name, valueFor(column, longLength, seed));
    }
    return values;
}

class Run {
  public:
    explicit Run(std::span<const uint8_t> bytes) : fs_(jet::makeMemoryFileSystem()) {
        auto file = fs_->createFile(kPath);
        if (!file) {
            fault("the memory file cannot be made: " + file.status().message());
            return;
        }
        const jet::Status written = (*file)->writeAt(0, bytes);
        if (!written) fault("the memory file cannot be written: " + written.message());
    }

    DamagedWriteOutcome go() {
        if (!outcome_.faults.empty()) return std::move(outcome_);
        check("before the changes");
        jet::DatabaseOptions options;
        options.mode = jet::OpenMode::ReadWrite;
        options.fileSystem = fs_.get();
        options.cachePages = 16;
        {
            auto db = jet::Database::open(kPath, options);
            // A refused open or table list ends the run with no second check. It is a fault only
            // when the error has no message.
            if (!expectMessage(db.status(), "open")) return std::move(outcome_);
            auto names = (*db)->tableNames();
            if (!expectMessage(names.status(), "table list")) return std::move(outcome_);
            for (size_t i = 0; i < names->size() && i < kMaxTables; ++i) {
                writeTable(**db, (*names)[i]);
            }
        }
        check("after the changes");
        return std::move(outcome_);
    }

  private:
    void fault(std::string what) { outcome_.faults.push_back(std::move(what)); }

    // True when the status is ok; an error must carry a message.
    bool expectMessage(const jet::Status& status, const std::string& what) {
        if (!status.isOk() && status.message().empty())
            fault(what + ": an error without a message");
        return status.isOk();
    }

    // Any failure to open, size or read gives an empty vector. Two failed reads around a change
    // therefore compare equal and raise no fault.
    std::vector<uint8_t> contents() {
        auto file = fs_->openFile(kPath, jet::OpenMode::ReadOnly);
        if (!file) return {};
        auto size = (*file)->size();
        if (!size) return {};
        std::vector<uint8_t> bytes(*size);
        if (!(*file)->readAt(0, bytes)) return {};
        return bytes;
    }

    void check(const std::string& when) {
        auto file = fs_->openFile(kPath, jet::OpenMode::ReadOnly);
        if (!file) {
            fault("the memory file is gone " + when);
            return;
        }
        expectMessage(jet::checkDatabaseFile(std::move(*file)).status(), "check " + when);
    }

    template <typename Change>
    void change(const std::string& what, Change&& apply) {
        // The snapshot must be taken before apply() runs, so a refused change can be compared byte
        // for byte with the file it started from.
        const auto before = contents();
        const jet::Status status = apply();
        if (expectMessage(status, what)) {
            ++outcome_.changesMade;
            return;
        }
        ++outcome_.changesRefused;
        if (contents() != before)
            fault(what + " failed (" + status.message() + ") yet changed the file");
    }

    // Memo and OLE lengths 5000, 1500 and 20 give the three long-value sizes the header names. The
    // updates and the delete all target the first row the cursor reports after the insert. A table
    // with no row gets only the insert.
    void writeTable(jet::Database& db, const std::string& name) {
        auto def = db.tableDef(name);
        if (!expectMessage(def.status(), name + ": definition")) return;
        change(name + ": insert",
               [&] { return db.insertRow(name, rowFor(*def, 5000, 3)).status(); });

        auto cursor = db.openTable(name);
        if (!expectMessage(cursor.status(), name + ": open") || !(*cursor)->hasRow()) return;
        const jet::RowId first = (*cursor)->rowId();
        change(name + ": update", [&] { return db.updateRow(name, first, rowFor(*def, 1500, 7)); });
        change(name + ": update", [&] { return db.updateRow(name, first, rowFor(*def, 20, 11)); });
        change(name + ": delete", [&] { return db.deleteRow(name, first); });
    }

    std::unique_ptr<jet::FileSystem> fs_;
    DamagedWriteOutcome outcome_;
};

}  // namespace

DamagedWriteOutcome checkAndWriteEverything(std::span<const uint8_t> bytes) {
    return Run(bytes).go();
}

}  // namespace testsupport
