/*
 * Holds the pages one write touches in a std::map keyed by page number, whose nodes do not move,
 * with an eight-slot array of pointers to recently looked-up pages in front of it. A page enters
 * on its first read, from the page cache or the transaction, is changed in place, and leaves only
 * through flush(). flush() moves the changed pages into the PageTransaction in ascending page
 * order, and after it every read or append is refused.
 */
#include "jet/pages/transaction_pages.h"

#include <string>

#include "jet/util/crc64.h"

namespace jet {

TransactionPages::Held* TransactionPages::recent(uint32_t page) const {
    // The slot is page % kRecent, so pages 3 and 11 share a slot and push each other out; an empty
    // slot has a null pointer, which keeps the zeroed array from matching page 0.
    const auto& slot = recent_[page % kRecent];
    return slot.second != nullptr && slot.first == page ? slot.second : nullptr;
}

void TransactionPages::remember(uint32_t page, Held* held) {
    recent_[page % kRecent] = {page, held};
}

Result<TransactionPages::Held*> TransactionPages::load(uint32_t page) {
    // flush() has moved the held bytes out, so no lookup is served after it.
    if (flushed_) {
        return Status::invalidArgument("page " + std::to_string(page) +
                                       " is read after the write was handed over");
    }
    if (Held* held = recent(page)) return held;
    auto found = pages_.find(page);
    if (found != pages_.end()) {
        remember(page, &found->second);
        return &found->second;
    }
    if (page >= pageCount_) {
        return Status::corruption("page " + std::to_string(page) +
                                  " lies beyond the end of the file");
    }
    PageBytes bytes(pageSize());
    // Pages within the cache's count are copied from it, and their checksum is noted with the
    // transaction so the commit can confirm the file still holds them; higher pages are read
    // through the transaction itself.
    if (page < cache_.pageCount()) {
        JET_ASSIGN(PageRef cached, cache_.page(page));
        if (cached->size() != bytes.size()) {
            return Status::corruption("page " + std::to_string(page) + " is cut short");
        }
        std::copy(cached->bytes().begin(), cached->bytes().end(), bytes.begin());
        // The cache holds the page as it was loaded: the commit proves the
        // file still holds it.
        transaction_.noteRead(page, Crc64::of(bytes));
    } else {
        JET_TRY(transaction_.read(page, bytes));
    }
    // A loaded page starts as unchanged, so reading alone never makes flush() write it.
    Held* held = &pages_.emplace(page, Held{std::move(bytes), false}).first->second;
    remember(page, held);
    return held;
}

Result<std::span<const uint8_t>> TransactionPages::read(uint32_t page) {
    JET_ASSIGN(Held * held, load(page));
    return std::span<const uint8_t>(held->bytes);
}

Result<PageBytes*> TransactionPages::modify(uint32_t page) {
    JET_ASSIGN(Held * held, load(page));
    held->changed = true;
    return &held->bytes;
}

Status TransactionPages::write(uint32_t page, std::span<const uint8_t> bytes) {
    if (bytes.size() != pageSize()) return Status::invalidArgument("a page of the wrong size");
    if (page >= pageCount_) {
        return Status::corruption("page " + std::to_string(page) +
                                  " lies beyond the end of the file");
    }
    // A page replaced unread (one taken as free) must still be what it was
    // when it was chosen, as a page read is.
    JET_ASSIGN(Held * held, load(page));
    held->bytes.assign(bytes.begin(), bytes.end());
    held->changed = true;
    return Status::ok();
}

Result<uint32_t> TransactionPages::append() {
    if (flushed_) return Status::invalidArgument("a page is added after the write was handed over");
    // The new page exists only here until flush(); the transaction's own page count does not move
    // yet.
    uint32_t page = pageCount_++;
    Held* held = &pages_.insert_or_assign(page, Held{PageBytes(pageSize()), true}).first->second;
    remember(page, held);
    return page;
}

Status TransactionPages::flush() {
    // Appended pages go to the transaction in order, so each lands at its number.
    flushed_ = true;
    // The remembered pointers would dangle once pages_ is cleared below.
    recent_ = {};
    for (auto& [page, held] : pages_) {
        if (!held.changed) continue;
        PageBytes bytes = std::move(held.bytes);
        held.changed = false;
        // Pages below the transaction's count are overwritten; higher ones are appended, and since
        // the map walks keys in ascending order each append must come back with exactly its own
        // number, otherwise the flush stops with an I/O error.
        if (page < transaction_.pageCount()) {
            JET_TRY(transaction_.write(page, std::move(bytes)));
        } else {
            JET_ASSIGN(uint32_t added, transaction_.appendPage(std::move(bytes)));
            if (added != page) {
                return Status::ioError("the file grew under the write (page " +
                                       std::to_string(added) + " instead of " +
                                       std::to_string(page) + ")");
            }
        }
    }
    pages_.clear();
    return Status::ok();
}

}  // namespace jet
