#include "jet/journal/page_transaction.h"

#include <algorithm>
#include <string>

#include "jet/journal/pager.h"
#include "jet/util/crc64.h"

namespace jet {
namespace {

// The cause, with what became of the change said after it.
Status withOutcome(const Status& cause, const std::string& outcome) {
    std::string message = cause.message() + "; " + outcome;
    // A change that did not go through is a failure, whatever the cause said.
    if (cause.isOk()) return Status::ioError(std::move(message));
    return cause.withMessage(std::move(message));
}

}  // namespace

PageTransaction::PageTransaction(Pager& pager, Journal journal, uint32_t pageSize,
                                 uint64_t originalLength)
    : pager_(&pager),
      journal_(std::move(journal)),
      pageSize_(pageSize),
      originalLength_(originalLength),
      pageCount_(static_cast<uint32_t>(originalLength / pageSize)),
      stamp_(journal_->stamp()) {}

PageTransaction::PageTransaction(PageTransaction&& other) noexcept
    : pager_(other.pager_),
      journal_(std::move(other.journal_)),
      pageSize_(other.pageSize_),
      originalLength_(other.originalLength_),
      pageCount_(other.pageCount_),
      stamp_(other.stamp_),
      pages_(std::move(other.pages_)),
      readSums_(std::move(other.readSums_)) {
    other.pager_ = nullptr;
}

PageTransaction::~PageTransaction() {
    if (pager_) end();
}

Status PageTransaction::checkOpen() const {
    if (!pager_) return Status::invalidArgument("no transaction is open");
    return Status::ok();
}

Status PageTransaction::read(uint32_t page, std::span<uint8_t> out) {
    JET_TRY(checkOpen());
    if (out.size() != pageSize_ || page >= pageCount_) {
        return Status::invalidArgument(pager_->databasePath() + ": no page " +
                                       std::to_string(page) + " of " + std::to_string(out.size()) +
                                       " bytes to read");
    }
    auto it = pages_.find(page);
    if (it != pages_.end()) {
        std::copy(it->second.begin(), it->second.end(), out.begin());
        return Status::ok();
    }
    return pager_->database_.readAt(uint64_t{page} * pageSize_, out);
}

Status PageTransaction::write(uint32_t page, std::span<const uint8_t> bytes) {
    return write(page, PageBytes(bytes.begin(), bytes.end()));
}

Status PageTransaction::write(uint32_t page, PageBytes&& bytes) {
    JET_TRY(checkOpen());
    if (bytes.size() != pageSize_ || page >= pageCount_) {
        return Status::invalidArgument(pager_->databasePath() + ": cannot write " +
                                       std::to_string(bytes.size()) + " bytes as page " +
                                       std::to_string(page) + " of " + std::to_string(pageCount_));
    }
    pages_[page] = std::move(bytes);
    return Status::ok();
}

Result<uint32_t> PageTransaction::appendPage(std::span<const uint8_t> bytes) {
    return appendPage(PageBytes(bytes.begin(), bytes.end()));
}

Result<uint32_t> PageTransaction::appendPage(PageBytes&& bytes) {
    JET_TRY(checkOpen());
    if (bytes.size() != pageSize_) {
        return Status::invalidArgument(pager_->databasePath() + ": cannot append " +
                                       std::to_string(bytes.size()) + " bytes as a page");
    }
    if (pageCount_ == UINT32_MAX) {
        return Status::notSupported(pager_->databasePath() + ": the file cannot grow further");
    }
    // The highest number yet: its place is at the end.
    pages_.emplace_hint(pages_.end(), pageCount_, std::move(bytes));
    return pageCount_++;
}

std::vector<uint32_t> PageTransaction::changedPages() const {
    std::vector<uint32_t> numbers;
    numbers.reserve(pages_.size());
    for (const auto& entry : pages_) numbers.push_back(entry.first);
    return numbers;
}

Status PageTransaction::commit() {
    JET_TRY(checkOpen());
    // Other programs' page locks are waited for before anything is written;
    // ours go as the transaction ends, once the change is durable or undone.
    Status result = lockChangedPages();
    if (result) result = verifyReadPages();
    if (result) result = writeOut();
    end();
    return result;
}

Status PageTransaction::lockChangedPages() {
    if (pages_.empty()) return Status::ok();
    Status locked = pager_->lockPages(changedPages());
    if (!locked) return withOutcome(locked, "the change was not saved");
    return Status::ok();
}

Status PageTransaction::verifyReadPages() {
    if (pages_.empty()) return Status::ok();
    File& database = pager_->database_;
    const auto changedBy = [&](const std::string& what) {
        return Status::busy(pager_->databasePath() +
                            ": another program changed the database while this change was being "
                            "made (" +
                            what + "); the change was not saved, and may be tried again");
    };
    // Pages another program appended would be written over by ours.
    JET_ASSIGN(uint64_t length, database.size());
    if (length != originalLength_) return changedBy("its length");
    std::vector<uint8_t> bytes(pageSize_);
    for (const auto& [number, sum] : readSums_) {
        if (uint64_t{number} * pageSize_ >= originalLength_) continue;
        JET_TRY(database.readAt(uint64_t{number} * pageSize_, bytes));
        if (Crc64::of(bytes) != sum) return changedBy("page " + std::to_string(number));
    }
    return Status::ok();
}

void PageTransaction::rollback() {
    if (pager_) end();
}

void PageTransaction::end() {
    pages_.clear();
    readSums_.clear();
    stamp_ = journal_->stamp();
    journal_.reset();  // closes the journal before the lock goes
    Pager* pager = pager_;
    pager_ = nullptr;
    pager->transactionEnded();
}

Status PageTransaction::writeOut() {
    if (pages_.empty()) return Status::ok();
    File& database = pager_->database_;
    const uint64_t originalPages = originalLength_ / pageSize_;
    std::vector<JournaledPage> journaled;
    JournalNewState newState;
    for (const auto& [number, bytes] : pages_) {
        if (number < originalPages) journaled.push_back({number, bytes});
        newState.add(number, bytes);
    }

    Status status = pager_->claimJournal();
    if (!status) return withOutcome(status, "the change was not saved");
    pager_->journalUnsynced_ = true;  // the idle header after it is not synced
    status = journal_->writeTransaction(database, pageSize_, journaled, originalLength_,
                                        uint64_t{pageCount_} * pageSize_, newState.value());
    if (!status) {
        // The database is untouched; an idle header saves the next open a look.
        (void)journal_->markIdle();
        return withOutcome(status, "the change was not saved");
    }
    status = writePages(database);
    if (status) status = database.sync();
    if (!status) return restore(status);
    // The change is whole and durable now: a recovery would keep it even
    // from a hot journal (journal.h, rule 4), so the idle header needs no
    // sync, and failing to write it loses nothing.
    (void)journal_->markIdle();
    return Status::ok();
}

Status PageTransaction::writePages(File& database) {
    // Pages that follow one another go to the file in one gathered write.
    std::vector<std::span<const uint8_t>> run;
    uint32_t runStart = 0;
    for (const auto& [number, bytes] : pages_) {
        if (!run.empty() && number != runStart + run.size()) {
            JET_TRY(database.writeGatheredAt(uint64_t{runStart} * pageSize_, run));
            run.clear();
        }
        if (run.empty()) runStart = number;
        run.push_back(bytes);
    }
    if (!run.empty()) JET_TRY(database.writeGatheredAt(uint64_t{runStart} * pageSize_, run));
    return Status::ok();
}

Status PageTransaction::restore(const Status& cause) {
    Status restored = journal_->rollBack(pager_->database_);
    if (!restored) {
        // Whether the database holds the whole change is told only when the
        // journal is next read: it keeps a change that arrived whole.
        return withOutcome(cause, "the change may or may not have been saved; " +
                                      pager_->databasePath() +
                                      " will hold either all of it or none of it once " +
                                      journal_->path() + " is recovered at the next open");
    }
    (void)journal_->markIdle();
    return withOutcome(cause, "the change was not saved");
}

}  // namespace jet
