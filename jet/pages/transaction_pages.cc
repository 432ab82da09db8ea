#include "jet/pages/transaction_pages.h"

#include <string>

#include "jet/util/crc64.h"

namespace jet {

Result<std::vector<uint8_t>*> TransactionPages::load(uint32_t page) {
    if (flushed_) {
        return Status::invalidArgument("page " + std::to_string(page) +
                                       " is read after the write was handed over");
    }
    auto found = pages_.find(page);
    if (found != pages_.end()) return &found->second;
    if (page >= pageCount_) {
        return Status::corruption("page " + std::to_string(page) +
                                  " lies beyond the end of the file");
    }
    std::vector<uint8_t> bytes(pageSize());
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
    return &pages_.emplace(page, std::move(bytes)).first->second;
}

Result<std::span<const uint8_t>> TransactionPages::read(uint32_t page) {
    JET_ASSIGN(std::vector<uint8_t> * bytes, load(page));
    return std::span<const uint8_t>(*bytes);
}

Result<std::vector<uint8_t>*> TransactionPages::modify(uint32_t page) {
    JET_ASSIGN(std::vector<uint8_t> * bytes, load(page));
    changed_.insert(page);
    return bytes;
}

Status TransactionPages::write(uint32_t page, std::vector<uint8_t> bytes) {
    if (bytes.size() != pageSize()) return Status::invalidArgument("a page of the wrong size");
    if (page >= pageCount_) {
        return Status::corruption("page " + std::to_string(page) +
                                  " lies beyond the end of the file");
    }
    // A page replaced unread (one taken as free) must still be what it was
    // when it was chosen, as a page read is.
    if (!pages_.contains(page)) JET_TRY(load(page).status());
    pages_[page] = std::move(bytes);
    changed_.insert(page);
    return Status::ok();
}

Result<uint32_t> TransactionPages::append() {
    uint32_t page = pageCount_++;
    pages_[page] = std::vector<uint8_t>(pageSize());
    changed_.insert(page);
    return page;
}

Status TransactionPages::flush() {
    // Appended pages go to the transaction in order, so each lands at its number.
    flushed_ = true;
    for (uint32_t page : changed_) {
        auto found = pages_.find(page);
        std::vector<uint8_t> bytes = std::move(found->second);
        pages_.erase(found);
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
    changed_.clear();
    return Status::ok();
}

}  // namespace jet
