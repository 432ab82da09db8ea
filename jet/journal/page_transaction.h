// One atomic, durable change of a database's pages: every page it writes or
// appends reaches the file on commit(), or none does. Pages are held in memory
// until then; commit() journals the originals and syncs, writes the database
// and syncs, and ends the journal (see journal.h for the rules).
//
// An error at any step of commit() leaves the database as it was before the
// transaction (rolled back from the journal at once) and returns the error
// with what became of the change. Only when even the rollback fails is the
// outcome left to the next open, which keeps the change if it reached the
// database whole and rolls it back otherwise; the error says so. Made by Pager::begin(); must not
// outlive its Pager. Used by one thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "jet/file.h"
#include "jet/journal/journal.h"
#include "jet/result.h"
#include "jet/util/page_memory.h"

namespace jet {

class Pager;

class PageTransaction {
  public:
    PageTransaction(PageTransaction&& other) noexcept;
    PageTransaction& operator=(PageTransaction&&) = delete;
    PageTransaction(const PageTransaction&) = delete;
    PageTransaction& operator=(const PageTransaction&) = delete;
    // Abandons the transaction unless it was committed.
    ~PageTransaction();

    bool isOpen() const { return pager_ != nullptr; }
    uint32_t pageSize() const { return pageSize_; }
    // Pages of the database as this transaction sees it, appended ones included.
    uint32_t pageCount() const { return pageCount_; }

    // Page `page` as this transaction sees it: its own writes first.
    Status read(uint32_t page, std::span<uint8_t> out);
    // Replaces page `page` (below pageCount()) with `bytes`, one whole page.
    Status write(uint32_t page, std::span<const uint8_t> bytes);
    Status write(uint32_t page, PageBytes&& bytes);
    // Adds a page at the end of the file; returns its number.
    Result<uint32_t> appendPage(std::span<const uint8_t> bytes);
    Result<uint32_t> appendPage(PageBytes&& bytes);
    // Pages written or appended, ascending: what a page cache must refresh.
    std::vector<uint32_t> changedPages() const;
    // The change was built on page `page` holding bytes of checksum `crc64`
    // (its first note counts). commit() writes nothing unless every page
    // noted still holds them: a program that ignores our write lock (Access)
    // may have changed one since it was read.
    void noteRead(uint32_t page, uint64_t crc64) { readSums_.emplace(page, crc64); }
    // The database's change stamp as the transaction began (after whatever
    // a crashed writer left was rolled back), and once it has ended, as it
    // ended. A cache filled under another stamp is out of date.
    ChangeStamp stamp() const { return stamp_; }

    Status commit();
    // Drops every change; nothing has reached the file yet.
    void rollback();

  private:
    friend class Pager;
    PageTransaction(Pager& pager, Journal journal, uint32_t pageSize, uint64_t originalLength);

    Status checkOpen() const;
    Status lockChangedPages();
    Status verifyReadPages();
    Status writeOut();
    Status writePages(File& database);
    Status restore(const Status& cause);
    void end();

    Pager* pager_;
    std::optional<Journal> journal_;  // open while the transaction is
    uint32_t pageSize_;
    uint64_t originalLength_;
    uint32_t pageCount_;
    ChangeStamp stamp_;
    std::map<uint32_t, PageBytes> pages_;
    std::map<uint32_t, uint64_t> readSums_;
};

}  // namespace jet
