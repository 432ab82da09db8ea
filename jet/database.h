// The engine's facade: this header and table_writer.h coordinate the layers
// below (listed in order in jet/CMakeLists.txt); the vocabulary beside them
// (status, result, value, schema, file, file_system, cursor) is shared by all.
//
// An open Jet 3 / Jet 4 database: the entry point of the engine.
//
//   auto db = jet::Database::open("cards.mdb");
//   if (!db) { report(db.status().message()); }
//   auto names = (*db)->tableNames();
//   auto cursor = (*db)->openTable("VorrsOrsk");
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/cursor.h"
#include "jet/file.h"
#include "jet/file_system.h"
#include "jet/result.h"
#include "jet/schema.h"
#include "jet/tables/row_preparation.h"
#include "jet/value.h"

namespace jet {

struct DatabaseOptions {
    OpenMode mode = OpenMode::ReadOnly;
    // Upper bound of the page cache; memory does not grow with the file.
    size_t cachePages = 256;
    // Where the file (and, ReadWrite, its journal) lives; none means the disk.
    FileSystem* fileSystem = nullptr;
    // On the disk the database is shared with other processes through its
    // lock file (see jet/sharing/lock_file.h). A change waits this long for another
    // process's transaction before failing as busy; a read waits as long for
    // a change being written.
    std::chrono::milliseconds busyWait{5000};
};

// Several changes as one transaction: all of them reach the file on commit(),
// or none does. Made by Database::beginTransaction(); while it is open, the
// Database's own insertRow/updateRow/deleteRow in this thread are refused, and
// other threads' changes wait. Changes see the ones made before them. After a
// change fails, the transaction only rolls back: commit() returns that error.
// Must not outlive its Database.
class Transaction {
  public:
    // Rolls back unless committed.
    virtual ~Transaction() = default;

    virtual Result<RowId> insertRow(std::string_view table, const ColumnValues& values) = 0;
    // As insertRow, for a row made by a RowPreparer of the table (with the
    // database's version() and codePage()), which the insert uses up. A row
    // prepared for another form of the table is refused.
    virtual Result<RowId> insertPrepared(std::string_view table, PreparedRow& row) = 0;
    virtual Status updateRow(std::string_view table, RowId row, const ColumnValues& changes) = 0;
    virtual Status deleteRow(std::string_view table, RowId row) = 0;
    // Deletes the rows as one change. A row that a cascading delete of
    // another one took with it is already gone, and counts as deleted.
    virtual Status deleteRows(std::string_view table, std::span<const RowId> rows) = 0;

    // Ends the transaction either way; an error means nothing was saved.
    virtual Status commit() = 0;
};

// What opening a database did about a change that a program which stopped
// (crashed, killed, cut off by a power loss) left half done.
enum class OpenRecovery {
    None,          // there was none
    RolledBack,    // the file was put back to its state before that change
    Completed,     // the change had reached the file whole and was kept
    ReadAsBefore,  // the file cannot be written: it is read as it was before the change
    // The journal of that change belongs to another copy of the file (it was
    // restored or replaced since): the journal is left alone, the file is
    // read as it stands, and every change is refused while the journal is
    // there.
    ForeignJournal,
};

class Database {
  public:
    virtual ~Database() = default;

    // Opens a file by path. Refuses, with a message saying which, an .accdb,
    // an unknown version, a password-protected or an encrypted database.
    // On the disk (no fileSystem given), a ReadWrite open joins the lock file
    // beside the database, making it if need be; a ReadOnly open joins one
    // that exists. Either way every read sees the changes other processes
    // made up to then, and only committed states: a change that a program
    // which stopped left half done is rolled back first (see recovery()).
    static Result<std::unique_ptr<Database>> open(const std::string& path,
                                                  DatabaseOptions options = {});
    // Opens over a caller-supplied file (tests, fuzzing).
    static Result<std::unique_ptr<Database>> open(std::unique_ptr<File> file,
                                                  DatabaseOptions options = {});

    // Said once by tools to their user: the file is sound either way.
    virtual OpenRecovery recovery() const { return OpenRecovery::None; }

    virtual JetVersion version() const = 0;
    virtual const std::string& path() const = 0;
    // False once the path no longer names the file opened (it was removed,
    // renamed away or replaced since): changes would reach no file the user
    // can see. Always true for a database not opened from the disk.
    virtual bool fileStillAtPath() const { return true; }
    virtual uint16_t codePage() const = 0;

    // User tables in catalog order (system tables and queries left out).
    virtual Result<std::vector<std::string>> tableNames() = 0;
    // Name matched without regard to letter case.
    virtual Result<TableDef> tableDef(std::string_view name) = 0;
    virtual Result<std::unique_ptr<Cursor>> openTable(std::string_view name) = 0;
    // The relationships the database declares, of user and system tables.
    // Changes keep the enforced ones: a referencing row needs its referenced
    // row (Constraint otherwise), and a referenced row's delete or key change
    // is refused while rows refer to it, or cascades as its flags say.
    virtual Result<std::vector<Relationship>> relationships() = 0;

    // Changes to rows (OpenMode::ReadWrite). Each is one transaction: all of
    // it reaches the file, or none of it and the error says why. A column the
    // table lacks is NotFound; a value a column cannot hold InvalidArgument; a
    // key already in a unique index Constraint. An open cursor reads its
    // current row anew after a change, and its next move reads the file as it
    // is now.
    //
    // Columns left out of an insert are NULL (No for Yes/No) or, for an
    // AutoNumber, the table's next number. An AutoNumber given keeps its value.
    virtual Result<RowId> insertRow(std::string_view table, const ColumnValues& values) = 0;
    // Changes the named columns of the row; the others keep what they hold.
    virtual Status updateRow(std::string_view table, RowId row, const ColumnValues& changes) = 0;
    virtual Status deleteRow(std::string_view table, RowId row) = 0;

    // Opens a transaction for several changes (OpenMode::ReadWrite). Memory
    // grows with the pages the changes touch until it ends.
    virtual Result<std::unique_ptr<Transaction>> beginTransaction() = 0;
};

}  // namespace jet
