// An open Jet 3 / Jet 4 database: the entry point of the engine.
//
//   auto db = jet::Database::open("cards.mdb");
//   if (!db) { report(db.status().message()); }
//   auto names = (*db)->tableNames();
//   auto cursor = (*db)->openTable("VorrsOrsk");
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/cursor.h"
#include "jet/file.h"
#include "jet/result.h"
#include "jet/schema.h"

namespace jet {

struct DatabaseOptions {
    OpenMode mode = OpenMode::ReadOnly;
    // Upper bound of the page cache; memory does not grow with the file.
    size_t cachePages = 256;
};

class Database {
public:
    virtual ~Database() = default;

    // Opens a file by path. Refuses, with a message saying which, an .accdb,
    // an unknown version, a password-protected or an encrypted database.
    static Result<std::unique_ptr<Database>> open(const std::string& path,
                                                  DatabaseOptions options = {});
    // Opens over a caller-supplied file (tests, fuzzing).
    static Result<std::unique_ptr<Database>> open(std::unique_ptr<File> file,
                                                  DatabaseOptions options = {});

    virtual JetVersion version() const = 0;
    virtual const std::string& path() const = 0;
    virtual uint16_t codePage() const = 0;

    // User tables in catalog order (system tables and queries left out).
    virtual Result<std::vector<std::string>> tableNames() = 0;
    // Name matched without regard to letter case.
    virtual Result<TableDef> tableDef(std::string_view name) = 0;
    virtual Result<std::unique_ptr<Cursor>> openTable(std::string_view name) = 0;
};

}  // namespace jet
