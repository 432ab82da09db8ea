// One page transaction the journal tests run over and over: it changes three
// pages of a six-page database, the first and the last among them, and
// appends two, so a crash can catch it journaling, writing in place,
// extending the file or ending the journal.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "jet/file_system.h"
#include "jet/journal/pager.h"
#include "tests/support/page_patterns.h"

namespace testsupport {

inline const std::string kDatabasePath = "/data/cards.mdb";
inline const std::string kJournalPath = kDatabasePath + "-journal";

struct TransactionScenario {
    uint32_t pageSize = 0;
    Bytes before;
    Bytes after;
    std::vector<std::pair<uint32_t, Bytes>> writes;
    std::vector<Bytes> appends;

    static TransactionScenario make(uint32_t pageSize, uint64_t tag = 2) {
        TransactionScenario s;
        s.pageSize = pageSize;
        for (uint32_t page : {0u, 2u, 5u}) {
            s.writes.emplace_back(page, patternPage(pageSize, page, tag));
        }
        for (uint32_t page : {6u, 7u}) s.appends.push_back(patternPage(pageSize, page, tag));
        s.startFrom(patternFile(pageSize, 6, 1));
        return s;
    }

    // Takes `base` as the file before the transaction.
    void startFrom(Bytes base) {
        before = std::move(base);
        after = before;
        for (const auto& [page, bytes] : writes) putPage(after, pageSize, page, bytes);
        uint32_t next = static_cast<uint32_t>(before.size() / pageSize);
        for (const auto& bytes : appends) putPage(after, pageSize, next++, bytes);
    }

    jet::Status apply(jet::PageTransaction& tx) const {
        for (const auto& [page, bytes] : writes) JET_TRY(tx.write(page, bytes));
        for (const auto& bytes : appends) JET_TRY(tx.appendPage(bytes).status());
        return jet::Status::ok();
    }

    // Opens the database through `fs`, runs the transaction and closes the
    // Pager: the status of the first step that failed.
    jet::Status run(jet::FileSystem& fs, jet::PagerOptions options = {}) const {
        JET_ASSIGN(auto file, fs.openFile(kDatabasePath, jet::OpenMode::ReadWrite));
        JET_ASSIGN(auto pager, jet::Pager::create(fs, *file, kDatabasePath, pageSize, options));
        JET_ASSIGN(auto tx, pager->begin());
        JET_TRY(apply(tx));
        return tx.commit();
    }
};

}  // namespace testsupport
