// A database file read as it was before a hot journal's transaction, for a
// reader that cannot roll the transaction back (the file or its folder is
// read-only to it): the journal's original pages stand in for the
// database's, and the file ends at its original length. Until readAsBefore()
// it is the database file as it stands. Writes are refused while it reads
// through a journal, so nothing is ever built on the overlay.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/file.h"
#include "jet/result.h"

namespace jet {

// The original pages of a hot journal's transaction and the database's
// length before it; none when the database holds the transaction's whole
// new state.
struct JournalOriginals {
    bool newStateWhole = false;
    uint32_t pageSize = 0;
    uint64_t originalLength = 0;
    std::map<uint32_t, std::vector<uint8_t>> pages;
};

class JournalOverlayFile final : public File {
  public:
    explicit JournalOverlayFile(std::unique_ptr<File> database) : database_(std::move(database)) {}

    // The file underneath, as it stands.
    File& database() { return *database_; }

    void readAsBefore(JournalOriginals originals) {
        originals_ = std::move(originals);
        active_ = true;
    }
    void readAsItStands() {
        originals_ = {};
        active_ = false;
    }
    bool readingAsBefore() const { return active_; }

    Status readAt(uint64_t offset, std::span<uint8_t> out) override;
    Status writeAt(uint64_t offset, std::span<const uint8_t> data) override;
    Status writeGatheredAt(uint64_t offset,
                           std::span<const std::span<const uint8_t>> pieces) override;
    Status sync() override { return database_->sync(); }
    Result<uint64_t> size() override;
    Status truncate(uint64_t size) override;
    const std::string& name() const override { return database_->name(); }
    // Tags and names are the file's, whatever its pages are read as.
    std::optional<std::string> readTag(const std::string& key) override {
        return database_->readTag(key);
    }
    Status writeTag(const std::string& key, const std::string& value) override {
        return database_->writeTag(key, value);
    }
    bool isNamedBy(const std::string& path) override { return database_->isNamedBy(path); }

  private:
    Status refused() const;

    std::unique_ptr<File> database_;
    JournalOriginals originals_;
    bool active_ = false;
};

}  // namespace jet
