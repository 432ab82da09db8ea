// Database::open and the engine's Database: header checks at open, the
// catalog read once on first use, a fresh definition and cursor per table.
#include "jet/database.h"

#include <optional>

#include "jet/catalog.h"
#include "jet/database_context.h"
#include "jet/database_header.h"
#include "jet/error_context.h"
#include "jet/table_cursor.h"
#include "jet/table_definition.h"

namespace jet {
namespace {

class JetDatabase final : public Database {
  public:
    explicit JetDatabase(std::shared_ptr<DatabaseContext> context) : context_(std::move(context)) {}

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

  private:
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
    std::optional<Catalog> catalog_;
};

}  // namespace

Result<std::unique_ptr<Database>> Database::open(const std::string& path, DatabaseOptions options) {
    JET_ASSIGN(auto file, openPosixFile(path, options.mode));
    return open(std::move(file), options);
}

Result<std::unique_ptr<Database>> Database::open(std::unique_ptr<File> file,
                                                 DatabaseOptions options) {
    if (!file) return Status::invalidArgument("no file given");
    auto header = readDatabaseHeader(*file);
    if (!header) return inFile(header.status(), file->name());
    auto context = std::make_shared<DatabaseContext>(std::move(file), *header, options.cachePages);
    return std::unique_ptr<Database>(std::make_unique<JetDatabase>(std::move(context)));
}

}  // namespace jet
