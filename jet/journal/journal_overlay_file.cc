/*
 * Serves reads of the database as it stood before a hot journal's transaction while active_ is
 * set. Each read is split at page boundaries: a piece whose page is among the journal's originals
 * is copied from that original, and any other piece is read from the file underneath. In that mode
 * writes, gathered writes and truncation are refused and size reports the original length;
 * otherwise every call passes straight to the wrapped file.
 */
#include "jet/journal/journal_overlay_file.h"

#include <algorithm>
#include <cstring>

namespace jet {

Status JournalOverlayFile::readAt(uint64_t offset, std::span<uint8_t> out) {
    if (!active_) return database_->readAt(offset, out);
    const uint64_t end = offset + out.size();
    // A read that wraps past 2^64 or reaches beyond the original length fails as a short file
    // would, even when the file is now longer.
    if (end < offset || end > originals_.originalLength) {
        return Status::corruption(name() + ": unexpected end of file at offset " +
                                  std::to_string(originals_.originalLength) +
                                  " (read as it was before an unfinished change)");
    }
    const uint32_t pageSize = originals_.pageSize;
    uint64_t at = offset;
    while (at < end) {
        const auto page = static_cast<uint32_t>(at / pageSize);
        const uint64_t inPage = at % pageSize;
        // With pageSize 4096, a read of 100 bytes at offset 4090 takes 6 bytes of page 0 from
        // inPage 4090, then 94 bytes of page 1 from 0.
        const uint64_t take = std::min<uint64_t>(pageSize - inPage, end - at);
        std::span<uint8_t> part = out.subspan(at - offset, take);
        auto original = originals_.pages.find(page);
        if (original != originals_.pages.end()) {
            std::memcpy(part.data(), original->second.data() + inPage, take);
        } else {
            JET_TRY(database_->readAt(at, part));
        }
        at += take;
    }
    return Status::ok();
}

Status JournalOverlayFile::refused() const {
    return Status::invalidArgument(name() +
                                   ": is read as it was before an unfinished change and "
                                   "cannot be written");
}

Status JournalOverlayFile::writeAt(uint64_t offset, std::span<const uint8_t> data) {
    if (active_) return refused();
    return database_->writeAt(offset, data);
}

Status JournalOverlayFile::writeGatheredAt(uint64_t offset,
                                           std::span<const std::span<const uint8_t>> pieces) {
    if (active_) return refused();
    return database_->writeGatheredAt(offset, pieces);
}

Result<uint64_t> JournalOverlayFile::size() {
    if (active_) return originals_.originalLength;
    return database_->size();
}

Status JournalOverlayFile::truncate(uint64_t size) {
    if (active_) return refused();
    return database_->truncate(size);
}

}  // namespace jet
