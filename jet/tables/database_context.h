// What every reader of one open database shares: its pages, its format and
// its header. The database and each cursor hold it by shared_ptr, so a cursor
// stays usable if the Database object goes first.
//
// When other processes may write the file, `changes` watches for their
// changes: every read of the file's contents goes through readConsistently().
#pragma once

#include <memory>
#include <string>

#include "jet/pages/database_header.h"
#include "jet/pages/format.h"
#include "jet/pages/page_cache.h"
#include "jet/sharing/change_watch.h"

namespace jet {

struct DatabaseContext {
    DatabaseContext(std::unique_ptr<File> file, const DatabaseHeader& fileHeader, size_t cachePages)
        : header(fileHeader),
          format(&formatFor(fileHeader.version)),
          pages(std::move(file), format->pageSize, fileHeader.pageCount, cachePages) {}

    const std::string& fileName() const { return pages.fileName(); }

    // Runs `read` on one state of the file. Usually the file is as it was at
    // the last look, and one cheap look after the read proves it; otherwise
    // the cache is brought up to date (dropped if another process changed
    // the file) and `read` runs again, until no change came in meanwhile.
    // `read` may find a half-changed file before that: it must stay safe on
    // any bytes, and reload what it keeps when generation() moves.
    template <typename Read>
    auto readConsistently(Read read) -> decltype(read()) {
        if (!changes) return read();
        {
            auto result = read();
            JET_ASSIGN(bool changed, changes->changedSinceLook());
            if (!changed) return result;
        }
        for (int attempt = 0; attempt < ChangeWatch::kReadAttempts; ++attempt) {
            JET_TRY(changes->beforeRead(pages));
            auto result = read();
            JET_ASSIGN(bool changed, changes->changedSinceLook());
            if (!changed) return result;
        }
        return changes->busyError();
    }

    // Moves when the cache was dropped for another process's change.
    uint64_t generation() const { return changes ? changes->generation() : 0; }

    DatabaseHeader header;
    const Format* format;
    PageCache pages;
    std::unique_ptr<ChangeWatch> changes;  // none: no other process writes the file
    // Moves with every commit of this database's own (the pages it wrote
    // dropped from the cache): a cursor reads its table's pages and its row
    // anew.
    uint64_t ownWrites = 0;
};

}  // namespace jet
