/*
 * Keeps the rollback journal file of a database. It opens or makes the journal and reads and
 * checks its header and records to tell whether it is idle, incomplete or hot. It writes a
 * transaction's original pages before the database is touched, and after a crash it either keeps
 * the change or puts the originals back. The opens and the recovery paths run inspect() first,
 * which sets condition_ and header_; recovery then checks that the database fits the journal
 * (fittingLength, belongsTo) before any page is written. recoverIfNeeded() ties these together
 * under the write lock and removes the journal once its transaction has ended.
 */
#include "jet/journal/journal.h"

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "jet/io/resolved_path.h"
#include "jet/journal/journal_records.h"
#include "jet/journal/journal_whereabouts.h"
#include "jet/util/crc64.h"

namespace jet {
namespace {

using HeaderSector = std::array<uint8_t, kJournalSectorSize>;

// Builds 64 bits from two draws of the device, the first shifted into the high half, and draws
// again on 0, since a file id of 0 is the stamp of no journal.
uint64_t freshFileId() {
    std::random_device source;
    uint64_t id = 0;
    while (id == 0) id = (uint64_t{source()} << 32) ^ source();
    return id;
}

// A header that cannot be read means: no journal to act on. A read error is
// not that; it stops the caller.
bool isUnreadable(const Status& status) {
    // NotSupported, for a journal of a later format, likewise is not Corruption, so it stops the
    // caller instead of letting the journal be reset.
    return status.code() == Status::Code::Corruption;
}

}  // namespace

std::string Journal::pathFor(const std::string& databasePath) {
    return besideResolved(resolvedPath(databasePath));
}

Result<Journal> Journal::openForWriting(FileSystem& fs, const std::string& path) {
    auto opened = fs.openFile(path, OpenMode::ReadWrite);
    // Only NotFound leads to creating the file; a permission or I/O error on open is returned as
    // it is.
    if (!opened && opened.status().code() == Status::Code::NotFound) opened = fs.createFile(path);
    if (!opened) return opened.status();
    Journal journal(fs, path, std::move(opened).value());
    // An Incomplete or Hot journal is returned as found, with condition() telling which;
    // writeTransaction() refuses it until it is made idle.
    JET_ASSIGN(JournalCondition condition, journal.inspect());
    if (condition == JournalCondition::Unreadable) JET_TRY(journal.reset());
    return journal;
}

Result<Journal> Journal::openExisting(FileSystem& fs, const std::string& path) {
    JET_ASSIGN(auto file, fs.openFile(path, OpenMode::ReadWrite));
    Journal journal(fs, path, std::move(file));
    // condition_ keeps whatever was found; only an I/O error or a later format makes the open
    // fail.
    JET_TRY(journal.inspect().status());
    return journal;
}

Result<Journal> Journal::openForReading(FileSystem& fs, const std::string& path) {
    JET_ASSIGN(auto file, fs.openFile(path, OpenMode::ReadOnly));
    Journal journal(fs, path, std::move(file));
    JET_TRY(journal.inspect().status());
    return journal;
}

// Works on its own short-lived handle without building a Journal, so it takes no lock and writes
// nothing.
Result<ChangeStamp> Journal::readStamp(FileSystem& fs, const std::string& path) {
    auto opened = fs.openFile(path, OpenMode::ReadOnly);
    if (!opened) {
        // No file gives the default stamp, whose fileId of 0 means there is no journal.
        if (opened.status().code() == Status::Code::NotFound) return ChangeStamp{};
        return opened.status();
    }
    File& file = **opened;
    JET_ASSIGN(uint64_t size, file.size());
    // A file shorter than one sector may be a header still being written, so it counts as a
    // transaction in progress, as an unsound header does.
    if (size < kJournalSectorSize) return ChangeStamp{0, 0, true};
    HeaderSector sector{};
    JET_TRY(file.readAt(0, sector));
    return changeStampOf(sector);
}

ChangeStamp changeStampOf(std::span<const uint8_t, kJournalSectorSize> sector) {
    auto header = decodeJournalHeader(sector);
    if (!header) return ChangeStamp{0, 0, true};
    return ChangeStamp{header->fileId, header->sequence, header->inTransaction};
}

ChangeStamp Journal::stamp() const {
    // Without a sound header the stamp reads as a transaction, matching what changeStampOf() gives
    // for such bytes.
    if (condition_ == JournalCondition::Unreadable) return ChangeStamp{0, 0, true};
    return ChangeStamp{header_.fileId, header_.sequence, header_.inTransaction};
}

Result<JournalCondition> Journal::inspect() {
    // Set first so that every early return, an error included, leaves the journal marked
    // Unreadable rather than with a stale condition.
    condition_ = JournalCondition::Unreadable;
    JET_ASSIGN(uint64_t size, file_->size());
    // Shorter than a header sector: missing or torn, so there is nothing to act on.
    if (size < kJournalSectorSize) return condition_;
    HeaderSector sector{};
    JET_TRY(file_->readAt(0, sector));
    auto header = decodeJournalHeader(sector);
    if (!header) {
        if (isUnreadable(header.status())) return condition_;
        // Any other failure, such as a later format, is an error, with the journal's path added.
        return header.status().withContext(path_);
    }
    header_ = *header;
    // An idle header needs no body check; records still in the file belong to an ended
    // transaction.
    if (!header_.inTransaction) {
        condition_ = JournalCondition::Idle;
        return condition_;
    }
    return checkBody();
}

Result<JournalCondition> Journal::checkBody() {
    // Incomplete until every record has been read and checked, so any early return below reports a
    // body that did not reach the disk whole.
    condition_ = JournalCondition::Incomplete;
    JournalRecordReader reader(*file_, header_);
    Status started = reader.start();
    if (!started) {
        if (isUnreadable(started)) return condition_;
        return started;
    }
    // reader.next() fills this buffer with each record's page and returns its page number; only
    // the numbers are used here.
    std::vector<uint8_t> page(header_.pageSize);
    uint32_t previous = 0;
    // Example: records for pages 3, 7, 9 pass; 3, 3 or 7, 3 stop at the second record with
    // Incomplete.
    for (uint32_t i = 0; i < header_.recordCount; ++i) {
        auto number = reader.next(page);
        if (!number) {
            if (isUnreadable(number.status())) return condition_;
            return number.status();
        }
        // Records go in ascending page order; anything else is damage.
        if (i > 0 && *number <= previous) return condition_;
        previous = *number;
    }
    condition_ = JournalCondition::Hot;
    return condition_;
}

Status Journal::reset() {
    // An empty file, as freshly created, skips the truncate and its sync.
    JET_ASSIGN(uint64_t size, file_->size());
    if (size != 0) {
        // What an earlier transaction left must be gone for good before the
        // sequence starts again from 0.
        JET_TRY(file_->truncate(0));
        JET_TRY(file_->sync());
    }
    // Done even for an empty file: this is the sync that makes a newly created journal's name
    // durable before its header exists.
    JET_TRY(fs_->syncFolderOf(path_));
    JournalHeader fresh;
    // A new file id on each reset changes the stamp that readers compare, even though the sequence
    // starts again.
    fresh.fileId = freshFileId();
    // Not synced: an empty file holds no stale sector, and until the first
    // transaction's sync covers this header, a lost one reads as a journal
    // that never let the database be touched.
    JET_TRY(writeHeader(fresh));
    header_ = fresh;
    condition_ = JournalCondition::Idle;
    return Status::ok();
}

Status Journal::writeHeader(const JournalHeader& header) {
    HeaderSector sector{};
    encodeJournalHeader(header, sector);
    return file_->writeAt(0, sector);
}

Status Journal::writeTransaction(File& database, uint32_t pageSize,
                                 std::span<const JournaledPage> pages, uint64_t originalLength,
                                 uint64_t newLength, uint64_t newState) {
    // Incomplete or Hot means an earlier transaction is unfinished or its journal failed to write,
    // and Unreadable means there is no header yet; none of them may be overwritten here.
    if (condition_ != JournalCondition::Idle) {
        return Status::invalidArgument(path_ + ": a transaction began on a journal not idle");
    }
    JournalHeader header;
    header.pageSize = pageSize;
    header.fileId = header_.fileId;
    // One above the last, so that body sectors of this transaction can be told from those the
    // previous one left.
    header.sequence = header_.sequence + 1;
    header.inTransaction = true;
    // The decoder rejects more records than the original length holds pages, so every page here
    // must lie below originalLength.
    header.recordCount = static_cast<uint32_t>(pages.size());
    header.originalLength = originalLength;
    header.newLength = newLength;
    header.newStateChecksum = newState;
    // From here on the file may hold this header, whatever fails.
    header_ = header;
    condition_ = JournalCondition::Incomplete;

    JournalRecordWriter writer(*file_, header);
    std::vector<uint8_t> page(pageSize);
    for (const JournaledPage& changed : pages) {
        // The original bytes come from the database itself, before anything is written to it;
        // `changed.after` supplies only the new bytes whose sums the record carries.
        JET_TRY(database.readAt(uint64_t{changed.number} * pageSize, page));
        JET_TRY(writer.add(changed.number, page, changed.after));
    }
    JET_TRY(writer.finish());
    // A failed call leaves condition_ Incomplete, so another writeTransaction() on this object is
    // refused until inspect() or markIdle() changes it.
    JET_TRY(file_->sync());
    condition_ = JournalCondition::Hot;
    return Status::ok();
}

Result<uint64_t> Journal::prepareRecovery(File& database) {
    // Inspects again so that the decision rests on the file's present bytes, not on condition_
    // from an earlier look.
    JET_ASSIGN(JournalCondition condition, inspect());
    if (condition != JournalCondition::Hot) {
        return Status::corruption(path_ + ": the journal is not whole, so it cannot restore " +
                                  database.name());
    }
    // The journal must outlive a crash during the recovery.
    JET_TRY(file_->sync());
    return fittingLength(database);
}

Result<uint64_t> Journal::fittingLength(File& database) {
    const JournalHeader& header = header_;
    JET_ASSIGN(uint64_t length, database.size());
    // Example: originalLength 8192 and newLength 12288 accept a database of 8192 to 12288 bytes;
    // 4096 or 16384 bytes is an error.
    if (length < header.originalLength ||
        length > std::max(header.originalLength, header.newLength)) {
        return Status::corruption(
            database.name() + ": does not match its journal " + path_ + " (the database is " +
            std::to_string(length) + " bytes, the journal expects " +
            std::to_string(header.originalLength) + " to " + std::to_string(header.newLength) +
            "); it was changed or replaced since the crash. Move the journal away only if the "
            "database was replaced on purpose");
    }
    return length;
}

Result<bool> Journal::belongsTo(File& database) {
    // A first-format journal records no new-sector sums, so nothing can be compared and the
    // journal is taken as belonging.
    if (!journalHasNewSums(header_)) return true;
    JET_ASSIGN(uint64_t length, database.size());
    // A length out of range is an answer here, false, rather than the error fittingLength() gives.
    if (length < header_.originalLength ||
        length > std::max(header_.originalLength, header_.newLength)) {
        return false;
    }
    const JournalHeader header = header_;
    JournalRecordReader reader(*file_, header);
    JET_TRY(reader.start());
    std::vector<uint8_t> original(header.pageSize);
    std::vector<uint8_t> now(header.pageSize);
    for (uint32_t i = 0; i < header.recordCount; ++i) {
        JET_ASSIGN(uint32_t number, reader.next(original));
        // Below the original length, so within the file.
        JET_TRY(database.readAt(uint64_t{number} * header.pageSize, now));
        // Each sector of the page must hold either its original bytes or exactly the new bytes the
        // transaction wrote; a sector holding anything else means the file was changed by
        // something else.
        for (size_t at = 0; at < header.pageSize; at += kJournalSectorSize) {
            auto sector = std::span<const uint8_t>(now).subspan(at, kJournalSectorSize);
            auto before = std::span<const uint8_t>(original).subspan(at, kJournalSectorSize);
            if (std::equal(sector.begin(), sector.end(), before.begin())) continue;
            // newSectorSum() takes the sector's index within the page: the byte offset divided by
            // the sector size.
            if (Crc64::of(sector) != reader.newSectorSum(at / kJournalSectorSize)) return false;
        }
    }
    return true;
}

Status Journal::notItsFile(const File& database) const {
    return Status::corruption(
        database.name() + ": the journal " + path_ +
        ", left by a change that stopped half done, does not belong to the file as it is now "
        "(it was restored from a copy, replaced or changed by another program since); the "
        "journal was not applied, the file is read as it stands and cannot be changed while "
        "the journal is there. If the file was put there on purpose, move " +
        path_ + " away; otherwise put back the file the journal belongs to");
}

Status Journal::checkOwnFile(File& database) {
    JET_ASSIGN(JournalCondition condition, inspect());
    // Only a hot journal is checked against the database; the callers reject the other conditions
    // themselves (prepareRecovery(), originals()).
    if (condition != JournalCondition::Hot) return Status::ok();
    JET_ASSIGN(bool own, belongsTo(database));
    if (!own) return notItsFile(database);
    return Status::ok();
}

Result<JournalOriginals> Journal::originals(File& database) {
    JET_TRY(checkOwnFile(database));
    JET_ASSIGN(JournalCondition condition, inspect());
    if (condition != JournalCondition::Hot) {
        return Status::corruption(path_ + ": the journal is not whole, so it cannot restore " +
                                  database.name());
    }
    JET_ASSIGN(uint64_t length, fittingLength(database));
    JournalOriginals found;
    // Then the change is read as it stands, as recovery would keep it.
    JET_ASSIGN(found.newStateWhole, holdsNewState(database, length));
    if (found.newStateWhole) return found;
    const JournalHeader header = header_;
    found.pageSize = header.pageSize;
    found.originalLength = header.originalLength;
    JournalRecordReader reader(*file_, header);
    JET_TRY(reader.start());
    std::vector<uint8_t> page(header.pageSize);
    for (uint32_t i = 0; i < header.recordCount; ++i) {
        JET_ASSIGN(uint32_t number, reader.next(page));
        // Keyed by page number; checkBody() found the numbers strictly ascending, so no record
        // overwrites another.
        found.pages[number] = page;
    }
    return found;
}

// Writing the same originals again and truncating to the same length gives the same file, so a
// rollback cut short by a crash can simply be run again.
Status Journal::putBack(File& database, uint64_t length) {
    const JournalHeader header = header_;
    JournalRecordReader reader(*file_, header);
    JET_TRY(reader.start());
    std::vector<uint8_t> page(header.pageSize);
    for (uint32_t i = 0; i < header.recordCount; ++i) {
        JET_ASSIGN(uint32_t number, reader.next(page));
        JET_TRY(database.writeAt(uint64_t{number} * header.pageSize, page));
    }
    // Only the appended tail is cut: fittingLength() has made length at least originalLength, and
    // when they are equal nothing needs cutting.
    if (length != header.originalLength) JET_TRY(database.truncate(header.originalLength));
    // Synced before returning, so the caller may then mark the header idle.
    return database.sync();
}

Status Journal::rollBack(File& database) {
    JET_TRY(checkOwnFile(database));
    JET_ASSIGN(uint64_t length, prepareRecovery(database));
    return putBack(database, length);
}

template <typename Visit>
Status Journal::forEachWrittenPage(File& database, Visit visit) {
    const JournalHeader header = header_;
    JournalRecordReader reader(*file_, header);
    JET_TRY(reader.start());
    std::vector<uint8_t> original(header.pageSize);
    std::vector<uint8_t> now(header.pageSize);
    auto visitPage = [&](uint32_t number) -> Status {
        JET_TRY(database.readAt(uint64_t{number} * header.pageSize, now));
        return visit(number, now);
    };
    // Journaled pages lie below the original length, appended ones above it.
    for (uint32_t i = 0; i < header.recordCount; ++i) {
        JET_ASSIGN(uint32_t number, reader.next(original));
        JET_TRY(visitPage(number));
    }
    // The header bounds both lengths to 32-bit page numbers.
    const auto firstAppended = static_cast<uint32_t>(header.originalLength / header.pageSize);
    const auto end = static_cast<uint32_t>(header.newLength / header.pageSize);
    // Example: pageSize 4096, originalLength 8192, newLength 16384: after the journaled pages,
    // pages 2 and 3 are visited; with equal lengths this loop visits none.
    for (uint32_t number = firstAppended; number < end; ++number) JET_TRY(visitPage(number));
    return Status::ok();
}

Result<bool> Journal::holdsNewState(File& database, uint64_t length) {
    // 0 means the header carries no sound new-state sum: the decoder leaves it 0 then, and
    // JournalNewState never yields 0. A database of any other length cannot hold the new state.
    if (header_.newStateChecksum == 0 || length != header_.newLength) return false;
    JournalNewState found;
    // The sum is a running CRC over page numbers and bytes in visiting order, so it matches only
    // when the pages come in the same order the sum was made in.
    JET_TRY(forEachWrittenPage(database, [&](uint32_t number, std::span<const uint8_t> bytes) {
        found.add(number, bytes);
        return Status::ok();
    }));
    return found.value() == header_.newStateChecksum;
}

Status Journal::resyncNewState(File& database) {
    const uint32_t pageSize = header_.pageSize;
    // Writes each page back with the bytes it already holds: the content does not change, but the
    // write and the sync that follows put it on disk.
    JET_TRY(forEachWrittenPage(database, [&](uint32_t number, std::span<const uint8_t> bytes) {
        return database.writeAt(uint64_t{number} * pageSize, bytes);
    }));
    return database.sync();
}

Result<bool> Journal::recover(File& database) {
    JET_TRY(checkOwnFile(database));
    JET_ASSIGN(uint64_t length, prepareRecovery(database));
    // A database of exactly newLength whose written pages sum to the header's value already holds
    // the whole change, so it is kept rather than undone.
    JET_ASSIGN(bool whole, holdsNewState(database, length));
    if (whole) {
        JET_TRY(resyncNewState(database));
        // False: the change was kept and nothing was rolled back.
        return false;
    }
    JET_TRY(putBack(database, length));
    return true;
}

Status Journal::markIdle() {
    // An Unreadable journal has no sound page size or file id in header_ to carry over.
    if (condition_ == JournalCondition::Unreadable) {
        return Status::invalidArgument(path_ + ": the journal has no header to end");
    }
    // Only page size, file id and sequence carry over; the decoder rejects an idle header that
    // still gives records or lengths, so those keep their defaults.
    JournalHeader idle;
    idle.pageSize = header_.pageSize;
    idle.fileId = header_.fileId;
    idle.sequence = header_.sequence;
    JET_TRY(writeHeader(idle));
    header_ = idle;
    condition_ = JournalCondition::Idle;
    return Status::ok();
}

namespace {

// recoverIfNeeded() for one journal, under the write lock.
Result<bool> recoverJournalAt(FileSystem& fs, const std::string& path,
                              const std::string& databasePath) {
    bool rolledBack = false;
    {
        // Opened in an inner scope, so the Journal and its file are closed before removeFile()
        // below.
        auto opened = Journal::openExisting(fs, path);
        if (!opened) {
            // Another process finished with it while we waited for the lock.
            if (opened.status().code() == Status::Code::NotFound) return false;
            return opened.status();
        }
        Journal& journal = *opened;
        // Only a hot journal touches the database. It is marked idle after recover() has synced
        // the database, so a crash before the removal leaves an idle journal, not a hot one.
        if (journal.condition() == JournalCondition::Hot) {
            JET_ASSIGN(auto database, fs.openFile(databasePath, OpenMode::ReadWrite));
            auto recovered = journal.recover(*database);
            if (!recovered) {
                return recovered.status().withContext(
                    databasePath + ": cannot recover the change a crash interrupted");
            }
            JET_TRY(journal.markIdle());
            rolledBack = *recovered;
        }
        // Incomplete and unreadable journals never let the database be
        // touched (rule 2); idle ones are done with.
    }
    // Removed whatever its condition; NotFound here means another process removed it first.
    Status removed = fs.removeFile(path);
    if (!removed && removed.code() != Status::Code::NotFound) return removed;
    return rolledBack;
}

}  // namespace

Result<bool> recoverIfNeeded(FileSystem& fs, const std::string& databasePath, WriteLock* lock,
                             File* database) {
    // The journal beside this path comes first; another writer's journal is looked up only when
    // the open file is given.
    std::vector<std::string> candidates{Journal::pathFor(databasePath)};
    if (database) {
        auto other = otherWritersJournal(*database, databasePath);
        if (other) candidates.push_back(std::move(*other));
    }
    std::vector<std::string> journals;
    for (std::string& path : candidates) {
        // Existence is checked before the lock is taken, so with no journal the call returns
        // without waiting on the lock.
        JET_ASSIGN(bool exists, fs.fileExists(path));
        if (exists) journals.push_back(std::move(path));
    }
    if (journals.empty()) return false;
    JET_ASSIGN(WriteLockHold hold, WriteLockHold::take(lock));
    bool rolledBack = false;
    for (const std::string& path : journals) {
        // The call comes before the ||, so every journal is ended even after an earlier one has
        // rolled back.
        JET_ASSIGN(bool rolled, recoverJournalAt(fs, path, databasePath));
        rolledBack = rolledBack || rolled;
    }
    return rolledBack;
}

}  // namespace jet
