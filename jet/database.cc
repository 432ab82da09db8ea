// Database::open and the engine's Database: header checks at open, the
// catalog read once on first use, a fresh definition and cursor per table.
#include "jet/database.h"

#include <map>
#include <optional>

#include "jet/indexes/pending_index_entries.h"
#include "jet/io/file_identity.h"
#include "jet/journal/journal_overlay_file.h"
#include "jet/journal/pager.h"
#include "jet/pages/database_header.h"
#include "jet/pages/transaction_page_file.h"
#include "jet/pages/transaction_pages.h"
#include "jet/related_writer.h"
#include "jet/sharing/interrupted_change.h"
#include "jet/sharing/lock_file.h"
#include "jet/sharing/presence_lock.h"
#include "jet/tables/catalog.h"
#include "jet/tables/database_context.h"
#include "jet/tables/relationships.h"
#include "jet/tables/table_cursor.h"
#include "jet/tables/table_definition.h"
#include "jet/util/byte_order.h"
#include "jet/util/error_context.h"

namespace jet {
namespace {

// What an open on the disk holds to share the database with other processes.
struct SharedUse {
    // The file the path named at the open.
    std::optional<FileIdentity> file;
    std::unique_ptr<PresenceLock> presence;
    std::unique_ptr<LockFile> lockFile;  // none for a reader where there is none
};

class JetDatabase final : public Database {
  public:
    JetDatabase(std::shared_ptr<DatabaseContext> context, std::unique_ptr<Pager> pager,
                SharedUse sharing, OpenRecovery recovery)
        : recovery_(recovery),
          context_(std::move(context)),
          pager_(std::move(pager)),
          lockFile_(std::move(sharing.lockFile)),
          presence_(std::move(sharing.presence)),
          file_(sharing.file) {}

    ~JetDatabase() override {
        // Cursors may outlive the database, its lock file not.
        if (context_->changes) context_->changes->forgetLockFile();
        if (!lockFile_) return;
        // The journal carries the change stamp the other users watch: only
        // the last one out removes it, with the lock file.
        if (pager_) pager_->setRemoveJournalOnClose(false);
        (void)lockFile_->leave([this] { removeIdleJournal(); });
        pager_.reset();
    }
    JetDatabase(const JetDatabase&) = delete;
    JetDatabase& operator=(const JetDatabase&) = delete;

    OpenRecovery recovery() const override { return recovery_; }
    JetVersion version() const override { return context_->header.version; }
    const std::string& path() const override { return context_->fileName(); }
    bool fileStillAtPath() const override {
        return !file_ || pathStillNames(context_->fileName(), *file_);
    }
    uint16_t codePage() const override { return context_->header.codePage; }

    Result<std::vector<std::string>> tableNames() override {
        return context_->readConsistently([this]() -> Result<std::vector<std::string>> {
            JET_TRY(loadCatalog());
            std::vector<std::string> names;
            names.reserve(catalog_->userTables().size());
            for (const auto& entry : catalog_->userTables()) names.push_back(entry.name);
            return names;
        });
    }

    Result<TableDef> tableDef(std::string_view name) override {
        JET_ASSIGN(TableDefinition table, definition(name));
        return std::move(table.def);
    }

    Result<std::vector<Relationship>> relationships() override {
        return context_->readConsistently([this]() -> Result<std::vector<Relationship>> {
            JET_ASSIGN(const std::vector<Relationship>* relationships, loadRelationships());
            return *relationships;
        });
    }

    Result<std::unique_ptr<Cursor>> openTable(std::string_view name) override {
        JET_ASSIGN(TableDefinition table, definition(name));
        JET_ASSIGN(auto cursor, TableCursor::open(context_, std::move(table)));
        return std::unique_ptr<Cursor>(std::move(cursor));
    }

    Result<RowId> insertRow(std::string_view table, const ColumnValues& values) override {
        RowId added;
        JET_TRY(change(table, [&](RelatedWriter& writer) -> Status {
            JET_ASSIGN(added, writer.insert(values));
            return Status::ok();
        }));
        return added;
    }

    Status updateRow(std::string_view table, RowId row, const ColumnValues& changes) override {
        return change(table, [&](RelatedWriter& writer) { return writer.update(row, changes); });
    }

    Status deleteRow(std::string_view table, RowId row) override {
        return change(table, [&](RelatedWriter& writer) { return writer.remove(row); });
    }

    Result<std::unique_ptr<Transaction>> beginTransaction() override;

    // For a Transaction: a page transaction begun, or why there is none.
    Result<PageTransaction> beginPages() {
        if (!pager_) {
            return Status::invalidArgument(context_->fileName() +
                                           ": the database is open for reading only");
        }
        auto transaction = pager_->begin();
        if (!transaction) return inFile(transaction.status(), context_->fileName());
        // No other process writes while we hold the transaction: one look
        // brings the cache up to date.
        if (context_->changes) {
            Status fresh = context_->changes->beforeRead(context_->pages);
            if (!fresh) {
                transaction->rollback();
                return inFile(fresh, context_->fileName());
            }
        }
        return std::move(*transaction);
    }

    // Commits and brings the page cache up to date with the file.
    Status commitPages(PageTransaction& transaction) {
        std::vector<uint32_t> written = transaction.changedPages();
        Status committed = transaction.commit();
        // Whatever became of the commit, the cache must show the file as it is.
        ++context_->ownWrites;
        if (committed) {
            for (uint32_t page : written) context_->pages.invalidatePage(page);
        } else {
            context_->pages.invalidate();
        }
        Status counted = context_->pages.refreshPageCount();
        if (!committed) return inFile(committed, context_->fileName());
        if (counted && context_->changes) {
            counted = context_->changes->adoptOwnCommit(transaction.stamp());
        }
        return inFile(counted, context_->fileName());
    }

    // The table's definition as `pages` show it (a transaction's view or the file).
    Result<TableDefinition> definition(std::string_view name, PageCache& pages) {
        JET_TRY(loadCatalog());
        const CatalogEntry* entry = catalog_->findUserTable(name);
        if (entry == nullptr) {
            return Status::notFound(context_->fileName() + ": no table \"" + std::string(name) +
                                    "\"");
        }
        auto table = readTableDefinition(pages, *context_->format, entry->tdefPage(),
                                         context_->header.codePage);
        if (!table) return inTable(table.status(), context_->fileName(), entry->name);
        table->def.name = entry->name;
        return table;
    }

    DatabaseContext& context() { return *context_; }

    // The relationships as committed, read again only when another process
    // changed the file (this engine never writes MSysRelationships).
    Result<const std::vector<Relationship>*> loadRelationships() {
        JET_TRY(loadCatalog());
        if (relationships_ && relationshipsGeneration_ == context_->generation()) {
            return &*relationships_;
        }
        relationships_.reset();
        relationshipsGeneration_ = context_->generation();
        auto read = readRelationships(*context_, *catalog_);
        if (!read) return inFile(read.status(), context_->fileName());
        relationships_ = std::move(*read);
        return &*relationships_;
    }

    // Where a change finds the definitions of the tables related to its own.
    DefinitionSource definitionSource() {
        return [this](std::string_view name, PageCache& pages) { return definition(name, pages); };
    }

  private:
    // As the last user leaves; a hot journal stays for the next open to roll back.
    void removeIdleJournal() {
        // A reader outside the lock file still watches the journal.
        if (presence_) {
            auto others = presence_->othersPresent();
            if (!others || *others) return;
        }
        if (!pager_) {
            PagerOptions options;
            options.writeLock = lockFile_.get();
            auto made = Pager::create(posixFileSystem(), context_->pages.file(),
                                      context_->fileName(), context_->format->pageSize, options);
            if (!made) return;
            pager_ = std::move(*made);
        }
        pager_->setRemoveJournalOnClose(true);
        (void)pager_->close();
    }

    // Runs one change of one table as one page transaction.
    template <typename Body>
    Status change(std::string_view table, Body body) {
        JET_ASSIGN(PageTransaction transaction, beginPages());
        Status done = changeWithin(transaction, table, body);
        if (!done) {
            transaction.rollback();
            return inFile(done, context_->fileName());
        }
        return commitPages(transaction);
    }

    template <typename Body>
    Status changeWithin(PageTransaction& transaction, std::string_view table, Body& body) {
        JET_ASSIGN(TableDefinition definitionNow, definition(table));
        JET_ASSIGN(const std::vector<Relationship>* relationships, loadRelationships());
        TransactionPages pages(transaction, context_->pages);
        RelatedWriter writer(pages, *context_, *relationships, definitionSource(), definitionNow);
        JET_TRY(body(writer));
        return pages.flush();
    }

    Status loadCatalog() {
        if (catalog_ && catalogGeneration_ == context_->generation()) return Status::ok();
        catalog_.reset();
        catalogGeneration_ = context_->generation();
        auto catalog = Catalog::load(*context_);
        if (!catalog) return inFile(catalog.status(), context_->fileName());
        catalog_ = std::move(*catalog);
        return Status::ok();
    }

    Result<TableDefinition> definition(std::string_view name) {
        return context_->readConsistently([&] { return definition(name, context_->pages); });
    }

    OpenRecovery recovery_;
    std::shared_ptr<DatabaseContext> context_;
    std::unique_ptr<Pager> pager_;        // ReadWrite only; goes before the file it writes
    std::unique_ptr<LockFile> lockFile_;  // on the disk only; the pager's write lock
    std::unique_ptr<PresenceLock> presence_;
    std::optional<FileIdentity> file_;  // on the disk only
    std::optional<Catalog> catalog_;
    uint64_t catalogGeneration_ = 0;
    std::optional<std::vector<Relationship>> relationships_;
    uint64_t relationshipsGeneration_ = 0;
};

// Several changes over one page transaction. One TransactionPages holds every
// page the changes touch, so each change sees the ones before it; the table's
// definition is read through it too (its row count and AutoNumber move).
class JetTransaction final : public Transaction {
  public:
    JetTransaction(JetDatabase& database, PageTransaction transaction)
        : database_(database),
          transaction_(std::move(transaction)),
          pages_(transaction_, database.context().pages) {}

    Result<RowId> insertRow(std::string_view table, const ColumnValues& values) override {
        RowId added;
        JET_TRY(change(table, [&](RelatedWriter& writer) -> Status {
            JET_ASSIGN(added, writer.insert(values));
            return Status::ok();
        }));
        return added;
    }

    Result<RowId> insertPrepared(std::string_view table, PreparedRow& row) override {
        RowId added;
        JET_TRY(change(table, [&](RelatedWriter& writer) -> Status {
            JET_ASSIGN(added, writer.insertPrepared(row));
            return Status::ok();
        }));
        return added;
    }

    Status updateRow(std::string_view table, RowId row, const ColumnValues& changes) override {
        insertHints_.clear();
        return change(table, [&](RelatedWriter& writer) { return writer.update(row, changes); });
    }

    Status deleteRow(std::string_view table, RowId row) override {
        insertHints_.clear();
        return change(table, [&](RelatedWriter& writer) { return writer.remove(row); });
    }

    Status deleteRows(std::string_view table, std::span<const RowId> rows) override {
        insertHints_.clear();
        return change(table, [&](RelatedWriter& writer) { return writer.remove(rows); });
    }

    Status commit() override {
        JET_TRY(usable());
        Status flushed = pending_.apply(pages_, *database_.context().format);
        if (flushed) flushed = pages_.flush();
        if (!flushed) {
            transaction_.rollback();
            return inFile(flushed, fileName());
        }
        return database_.commitPages(transaction_);
    }

  private:
    const std::string& fileName() { return database_.context().fileName(); }

    Status usable() {
        if (!failed_.isOk()) {
            return Status::invalidArgument(fileName() +
                                           ": an earlier change in this transaction failed, so "
                                           "none of its changes can be saved (" +
                                           failed_.message() + ")");
        }
        if (!transaction_.isOpen()) {
            return Status::invalidArgument(fileName() + ": the transaction has ended");
        }
        return Status::ok();
    }

    template <typename Body>
    Status change(std::string_view table, Body body) {
        JET_TRY(usable());
        Status done = changeWithin(table, body);
        if (!done) {
            // A change that failed halfway may have left pages half-changed.
            failed_ = done;
            transaction_.rollback();
            return inFile(done, fileName());
        }
        return Status::ok();
    }

    template <typename Body>
    Status changeWithin(std::string_view table, Body& body) {
        DatabaseContext& context = database_.context();
        JET_ASSIGN(const TableDefinition* definitionNow, definition(table));
        JET_ASSIGN(const std::vector<Relationship>* relationships, database_.loadRelationships());
        RelatedWriter writer(pages_, context, *relationships, database_.definitionSource(),
                             *definitionNow, &pending_, &insertHints_);
        return body(writer);
    }

    // The table's definition as this transaction sees it. Read once: a
    // change moves only its row count and last AutoNumber, which are read
    // afresh from its first page each time.
    Result<const TableDefinition*> definition(std::string_view table) {
        auto known = definitions_.find(table);
        if (known == definitions_.end()) {
            PageCache view(makeTransactionPageFile(pages_, fileName()), pages_.pageSize(),
                           pages_.pageCount(), kViewPages);
            JET_ASSIGN(TableDefinition read, database_.definition(table, view));
            known = definitions_.emplace(std::string(table), std::move(read)).first;
        }
        TableDefinition& found = known->second;
        const Format& format = *database_.context().format;
        JET_ASSIGN(auto first, pages_.read(found.def.tdefPage));
        found.def.rowCount = loadU32(first, format.tdefRowCountOffset);
        found.def.lastAutoNumber = loadU32(first, format.tdefAutoNumberOffset);
        return &found;
    }

    // A definition spans a few pages.
    static constexpr size_t kViewPages = 8;

    JetDatabase& database_;
    PageTransaction transaction_;
    TransactionPages pages_;  // over transaction_, declared after it
    // Index entries of inserted rows, put in their trees together (see
    // PendingIndexEntries): a bulk insert is one pass over each tree.
    PendingIndexEntries pending_;
    std::map<std::string, TableDefinition, std::less<>> definitions_;  // by the name asked for
    // Pages the last inserts used; any other change clears them first.
    InsertHints insertHints_;
    Status failed_;
};

Result<std::unique_ptr<Transaction>> JetDatabase::beginTransaction() {
    JET_ASSIGN(PageTransaction transaction, beginPages());
    return std::unique_ptr<Transaction>(
        std::make_unique<JetTransaction>(*this, std::move(transaction)));
}

OpenRecovery openRecoveryOf(InterruptedChange settled) {
    switch (settled) {
        case InterruptedChange::None:
            return OpenRecovery::None;
        case InterruptedChange::RolledBack:
            return OpenRecovery::RolledBack;
        case InterruptedChange::Completed:
            return OpenRecovery::Completed;
        case InterruptedChange::ReadAsBefore:
            return OpenRecovery::ReadAsBefore;
        case InterruptedChange::ForeignJournal:
            return OpenRecovery::ForeignJournal;
    }
    return OpenRecovery::None;
}

// Opens `file` for the Database; `lockFile` and `watchDisk` when it is shared
// with other processes on the disk. The Database takes the lock file.
Result<std::unique_ptr<Database>> openFile(std::unique_ptr<File> file,
                                           const DatabaseOptions& options, SharedUse& sharing,
                                           bool watchDisk) {
    if (!file) return Status::invalidArgument("no file given");
    // Reads go through the overlay, which shows the file as it stands unless
    // a change cut off by a stopped writer cannot be rolled back.
    auto overlay = std::make_unique<JournalOverlayFile>(std::move(file));
    JournalOverlayFile& view = *overlay;
    InterruptedChangeOptions settleOptions;
    settleOptions.busyWait = options.busyWait;
    OpenRecovery recovery = OpenRecovery::None;
    if (watchDisk) {
        JET_ASSIGN(InterruptedChange settled,
                   settleInterruptedChange(posixFileSystem(), view.name(), sharing.lockFile.get(),
                                           view, settleOptions));
        recovery = openRecoveryOf(settled);
    }
    FileSystem& fs = options.fileSystem ? *options.fileSystem : posixFileSystem();
    Status recoveryFailed;
    if (!watchDisk && options.mode == OpenMode::ReadWrite) {
        // Before the header's length check: a change cut off while it
        // appended pages may have left a partial last page, which its
        // rollback cuts off.
        auto recovered = recoverIfNeeded(fs, view.name(), nullptr, &view.database());
        if (!recovered) {
            recoveryFailed = recovered.status();
        } else if (*recovered) {
            recovery = OpenRecovery::RolledBack;
        }
    }
    auto header = readDatabaseHeader(view);
    if (!header) return inFile(recoveryFailed ? header.status() : recoveryFailed, view.name());
    std::unique_ptr<Pager> pager;
    if (options.mode == OpenMode::ReadWrite) {
        PagerOptions pagerOptions;
        pagerOptions.writeLock = sharing.lockFile.get();
        pagerOptions.removeJournalOnClose = !watchDisk;
        auto created = Pager::create(fs, view.database(), view.name(),
                                     formatFor(header->version).pageSize, pagerOptions);
        if (!created) return inFile(created.status(), view.name());
        pager = std::move(*created);
        // Beginning a transaction rolls back what a crashed writer left half done.
        auto begun = pager->begin();
        if (begun) {
            begun->rollback();
            if (pager->takeRolledBack()) recovery = OpenRecovery::RolledBack;
        } else if (pager->foreignJournal()) {
            // Read as the file stands; every change is refused with why.
            recovery = OpenRecovery::ForeignJournal;
        } else {
            return inFile(begun.status(), view.name());
        }
        header = readDatabaseHeader(view);
        if (!header) return inFile(header.status(), view.name());
    }
    std::string name = view.name();
    auto context =
        std::make_shared<DatabaseContext>(std::move(overlay), *header, options.cachePages);
    if (watchDisk) {
        context->changes = std::make_unique<ChangeWatch>(name, options.busyWait);
        context->changes->settleInterruptedChanges(&view, sharing.lockFile.get(), settleOptions);
        JET_TRY(context->changes->beforeRead(context->pages));
    }
    return std::unique_ptr<Database>(std::make_unique<JetDatabase>(
        std::move(context), std::move(pager), std::move(sharing), recovery));
}

// Like openFile; a failed open leaves the lock file as a closing user would.
Result<std::unique_ptr<Database>> openShared(std::unique_ptr<File> file,
                                             const DatabaseOptions& options, SharedUse sharing,
                                             bool watchDisk) {
    auto opened = openFile(std::move(file), options, sharing, watchDisk);
    if (!opened && sharing.lockFile) (void)sharing.lockFile->leave();
    return opened;
}

}  // namespace

Result<std::unique_ptr<Database>> Database::open(const std::string& path, DatabaseOptions options) {
    if (options.fileSystem) {
        // A file system of the caller's (tests) is not shared with others.
        JET_ASSIGN(auto file, options.fileSystem->openFile(path, options.mode));
        return openShared(std::move(file), options, {}, false);
    }
    LockFileOptions lockFileOptions;
    lockFileOptions.busyWait = options.busyWait;
    lockFileOptions.mayCreate = options.mode == OpenMode::ReadWrite;
    // The identity is looked at before the open: a file swapped in between
    // makes fileStillAtPath() refuse, never vouch for a file not open.
    SharedUse sharing;
    sharing.file = FileIdentity::atPath(path);
    // The database must exist before a lock file is made beside it.
    JET_ASSIGN(auto file, openPosixFile(path, options.mode));
    JET_ASSIGN(sharing.presence, PresenceLock::take(path));
    JET_ASSIGN(sharing.lockFile, LockFile::join(path, lockFileOptions));
    return openShared(std::move(file), options, std::move(sharing), true);
}

Result<std::unique_ptr<Database>> Database::open(std::unique_ptr<File> file,
                                                 DatabaseOptions options) {
    return openShared(std::move(file), options, {}, false);
}

}  // namespace jet
