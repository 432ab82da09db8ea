// Database::open and the engine's Database: header checks at open, the
// catalog read once on first use, a fresh definition and cursor per table.
#include "jet/database.h"

#include <optional>

#include "jet/catalog.h"
#include "jet/database_context.h"
#include "jet/database_header.h"
#include "jet/error_context.h"
#include "jet/pager.h"
#include "jet/table_cursor.h"
#include "jet/table_definition.h"
#include "jet/table_writer.h"
#include "jet/transaction_pages.h"

namespace jet {
namespace {

class JetDatabase final : public Database {
  public:
    JetDatabase(std::shared_ptr<DatabaseContext> context, std::unique_ptr<Pager> pager)
        : context_(std::move(context)), pager_(std::move(pager)) {}

    JetVersion version() const override { return context_->header.version; }
    const std::string& path() const override { return context_->fileName(); }
    uint16_t codePage() const override { return context_->header.codePage; }

    Result<std::vector<std::string>> tableNames() override {
        JET_TRY(loadCatalog());
        std::vector<std::string> names;
        names.reserve(catalog_->userTables().size());
        for (const auto& entry : catalog_->userTables()) names.push_back(entry.name);
        return names;
    }

    Result<TableDef> tableDef(std::string_view name) override {
        JET_ASSIGN(TableDefinition table, definition(name));
        return std::move(table.def);
    }

    Result<std::unique_ptr<Cursor>> openTable(std::string_view name) override {
        JET_ASSIGN(TableDefinition table, definition(name));
        JET_ASSIGN(auto cursor, TableCursor::open(context_, std::move(table)));
        return std::unique_ptr<Cursor>(std::move(cursor));
    }

    Result<RowId> insertRow(std::string_view table, const ColumnValues& values) override {
        RowId added;
        JET_TRY(change(table, [&](TableWriter& writer) -> Status {
            JET_ASSIGN(added, writer.insert(values));
            return Status::ok();
        }));
        return added;
    }

    Status updateRow(std::string_view table, RowId row, const ColumnValues& changes) override {
        return change(table, [&](TableWriter& writer) { return writer.update(row, changes); });
    }

    Status deleteRow(std::string_view table, RowId row) override {
        return change(table, [&](TableWriter& writer) { return writer.remove(row); });
    }

  private:
    // Runs one change of one table as one page transaction.
    template <typename Body>
    Status change(std::string_view table, Body body) {
        if (!pager_) {
            return Status::invalidArgument(context_->fileName() +
                                           ": the database is open for reading only");
        }
        auto transaction = pager_->begin();
        if (!transaction) return inFile(transaction.status(), context_->fileName());
        Status done = changeWithin(*transaction, table, body);
        if (!done) {
            transaction->rollback();
            return inFile(done, context_->fileName());
        }
        std::vector<uint32_t> written = transaction->changedPages();
        Status committed = transaction->commit();
        // Whatever became of the commit, the cache must show the file as it is.
        if (committed) {
            for (uint32_t page : written) context_->pages.invalidatePage(page);
        } else {
            context_->pages.invalidate();
        }
        Status counted = context_->pages.refreshPageCount();
        if (!committed) return inFile(committed, context_->fileName());
        return inFile(counted, context_->fileName());
    }

    template <typename Body>
    Status changeWithin(PageTransaction& transaction, std::string_view table, Body& body) {
        JET_ASSIGN(TableDefinition definitionNow, definition(table));
        TransactionPages pages(transaction, context_->pages);
        TableWriter writer(pages, *context_->format, context_->header.codePage, definitionNow);
        JET_TRY(body(writer));
        return pages.flush();
    }

    Status loadCatalog() {
        if (catalog_) return Status::ok();
        auto catalog = Catalog::load(*context_);
        if (!catalog) return inFile(catalog.status(), context_->fileName());
        catalog_ = std::move(*catalog);
        return Status::ok();
    }

    Result<TableDefinition> definition(std::string_view name) {
        JET_TRY(loadCatalog());
        const CatalogEntry* entry = catalog_->findUserTable(name);
        if (entry == nullptr) {
            return Status::notFound(context_->fileName() + ": no table \"" + std::string(name) +
                                    "\"");
        }
        auto table = readTableDefinition(context_->pages, *context_->format, entry->tdefPage(),
                                         context_->header.codePage);
        if (!table) return inTable(table.status(), context_->fileName(), entry->name);
        table->def.name = entry->name;
        return table;
    }

    std::shared_ptr<DatabaseContext> context_;
    std::unique_ptr<Pager> pager_;  // ReadWrite only; goes before the file it writes
    std::optional<Catalog> catalog_;
};

}  // namespace

Result<std::unique_ptr<Database>> Database::open(const std::string& path, DatabaseOptions options) {
    if (options.mode == OpenMode::ReadWrite) {
        FileSystem& fs = options.fileSystem ? *options.fileSystem : posixFileSystem();
        JET_ASSIGN(auto file, fs.openFile(path, OpenMode::ReadWrite));
        return open(std::move(file), options);
    }
    JET_ASSIGN(auto file, openPosixFile(path, options.mode));
    return open(std::move(file), options);
}

Result<std::unique_ptr<Database>> Database::open(std::unique_ptr<File> file,
                                                 DatabaseOptions options) {
    if (!file) return Status::invalidArgument("no file given");
    auto header = readDatabaseHeader(*file);
    if (!header) return inFile(header.status(), file->name());
    std::unique_ptr<Pager> pager;
    if (options.mode == OpenMode::ReadWrite) {
        FileSystem& fs = options.fileSystem ? *options.fileSystem : posixFileSystem();
        auto created = Pager::create(fs, *file, file->name(), formatFor(header->version).pageSize);
        if (!created) return inFile(created.status(), file->name());
        pager = std::move(*created);
        // Beginning a transaction rolls back what a crashed writer left half done.
        auto recovery = pager->begin();
        if (!recovery) return inFile(recovery.status(), file->name());
        recovery->rollback();
        header = readDatabaseHeader(*file);
        if (!header) return inFile(header.status(), file->name());
    }
    auto context = std::make_shared<DatabaseContext>(std::move(file), *header, options.cachePages);
    return std::unique_ptr<Database>(
        std::make_unique<JetDatabase>(std::move(context), std::move(pager)));
}

}  // namespace jet
