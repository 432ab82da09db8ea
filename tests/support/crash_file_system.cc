/*
 * Keeps an in-memory file system for tests that models what a disk holds after a power cut. Each
 * path maps to a shared Node: current holds what reads see, durable holds what survived the last
 * sync, and pending lists the writes and truncations made since. entries_ is the directory that
 * open, create and remove act on, and durableEntries_ is that directory as of the last
 * syncFolderOf. crash(seed) picks each name's entry from one map or the other, settles every
 * node's pending changes by seeded random choices, makes both maps equal, and bumps the generation
 * so that handles opened earlier fail.
 */
#include "tests/support/crash_file_system.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

namespace testsupport {
namespace {

using jet::Status;
using Bytes = CrashFileSystem::Bytes;
using Node = CrashFileSystem::Node;

// Unsynced writes survive a crash in pieces that end on multiples of 512 bytes.
constexpr uint64_t kSector = 512;
// Writes and truncations may not reach past 4 GiB.
constexpr uint64_t kMaxFileSize = uint64_t{1} << 32;

// For example, "data/cards.mdb" gives "data", and a bare name gives an empty folder.
std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

void place(Bytes& content, uint64_t offset, std::span<const uint8_t> bytes) {
    // A write past the end grows the content, and resize fills any gap with zero bytes.
    size_t end = static_cast<size_t>(offset) + bytes.size();
    if (content.size() < end) content.resize(end);
    std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(offset));
}

// What of one unsynced write the disk holds after the power cut.
void settleWrite(Bytes& content, const CrashFileSystem::Change& write, std::mt19937_64& random) {
    // Each unsynced write ends up kept whole, lost entirely, or kept sector by sector.
    std::span<const uint8_t> bytes = write.bytes;
    const uint64_t end = write.offset + bytes.size();
    switch (random() % 3) {
        case 0:  // all of it
            place(content, write.offset, bytes);
            return;
        case 1:  // none of it
            break;
        default:  // some sectors of it
            for (uint64_t at = write.offset; at < end;) {
                // A write at offset 500 of 100 bytes splits into [500, 512) and [512, 600), and
                // each piece survives on its own coin flip.
                uint64_t pieceEnd = std::min(end, (at / kSector + 1) * kSector);
                if (random() & 1) {
                    place(content, at,
                          bytes.subspan(static_cast<size_t>(at - write.offset),
                                        static_cast<size_t>(pieceEnd - at)));
                }
                at = pieceEnd;
            }
            break;
    }
    // The new length may have reached the disk without the data.
    if (end > content.size() && (random() & 1)) content.resize(static_cast<size_t>(end));
}

void settle(Node& node, std::mt19937_64& random) {
    // Replay starts from the synced bytes and applies the pending changes in the order they were
    // made. A truncation survives on a coin flip.
    Bytes content = node.durable;
    for (const auto& change : node.pending) {
        if (change.truncation) {
            if (random() & 1) content.resize(static_cast<size_t>(change.offset));
        } else {
            settleWrite(content, change, random);
        }
    }
    // Whatever survives becomes both what is read and what is durable, so a second crash starts
    // from it.
    node.durable = content;
    node.current = std::move(content);
    node.pending.clear();
}

class CrashFile final : public jet::File {
  public:
    CrashFile(const CrashFileSystem& fs, std::string name, std::shared_ptr<Node> node,
              jet::OpenMode mode)
        : fs_(fs),
          generation_(fs.generation()),
          name_(std::move(name)),
          node_(std::move(node)),
          mode_(mode) {}

    Status readAt(uint64_t offset, std::span<uint8_t> out) override {
        JET_TRY(alive());
        const Bytes& bytes = node_->current;
        // Written so that no subtraction can underflow: offset is checked before size - offset is
        // formed. A read that runs past the end is reported as corruption rather than returned
        // short.
        if (offset > bytes.size() || out.size() > bytes.size() - offset) {
            return Status::corruption(name_ + ": unexpected end of file at offset " +
                                      std::to_string(offset));
        }
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return Status::ok();
    }

    Status writeAt(uint64_t offset, std::span<const uint8_t> data) override {
        JET_TRY(writable());
        // Checked the same underflow-free way, against the 4 GiB limit.
        if (offset > kMaxFileSize || data.size() > kMaxFileSize - offset) {
            return Status::ioError(name_ + ": cannot write at offset " + std::to_string(offset) +
                                   ": File too large");
        }
        // The bytes are visible to every handle at once, and a copy is kept for settling if a
        // crash comes before sync.
        place(node_->current, offset, data);
        node_->pending.push_back({false, offset, Bytes(data.begin(), data.end())});
        return Status::ok();
    }

    Status sync() override {
        JET_TRY(alive());
        // Makes this file's bytes durable. Its directory entry only becomes durable through
        // syncFolderOf.
        node_->durable = node_->current;
        node_->pending.clear();
        return Status::ok();
    }

    jet::Result<uint64_t> size() override {
        JET_TRY(alive());
        return static_cast<uint64_t>(node_->current.size());
    }

    Status truncate(uint64_t newSize) override {
        JET_TRY(writable());
        if (newSize > kMaxFileSize) {
            return Status::ioError(name_ + ": cannot change the file size: File too large");
        }
        node_->current.resize(static_cast<size_t>(newSize));
        // The pending record stores the new size in its offset field.
        node_->pending.push_back({true, newSize, {}});
        return Status::ok();
    }

    const std::string& name() const override { return name_; }

  private:
    Status alive() const {
        if (fs_.generation() != generation_) {
            return Status::ioError(name_ + ": the file was lost in a simulated crash");
        }
        return Status::ok();
    }

    Status writable() const {
        JET_TRY(alive());
        if (mode_ == jet::OpenMode::ReadOnly) {
            return Status::ioError(name_ + ": cannot write: the file is open read-only");
        }
        return Status::ok();
    }

    // The file system must outlive every handle it opens.
    const CrashFileSystem& fs_;
    uint64_t generation_;
    std::string name_;
    std::shared_ptr<Node> node_;
    jet::OpenMode mode_;
};

}  // namespace

void CrashFileSystem::install(const std::string& path, Bytes bytes) {
    // An installed file is present, durable and in both maps under one node, with nothing pending.
    auto node = std::make_shared<Node>();
    node->durable = bytes;
    node->current = std::move(bytes);
    entries_[path] = node;
    durableEntries_[path] = node;
}

std::optional<Bytes> CrashFileSystem::contents(const std::string& path) const {
    auto it = entries_.find(path);
    if (it == entries_.end()) return std::nullopt;
    // Returns what reads would see now, not the durable bytes.
    return it->second->current;
}

std::vector<std::string> CrashFileSystem::paths() const {
    std::vector<std::string> names;
    for (const auto& entry : entries_) names.push_back(entry.first);
    return names;
}

void CrashFileSystem::crash(uint64_t seed) {
    std::mt19937_64 random(seed);
    std::set<std::string> names;
    // Collects names from both maps, so files that were removed but not yet synced are considered
    // too.
    for (const auto& entry : entries_) names.insert(entry.first);
    for (const auto& entry : durableEntries_) names.insert(entry.first);

    Entries after;
    for (const auto& name : names) {
        auto current = entries_.find(name);
        auto durable = durableEntries_.find(name);
        std::shared_ptr<Node> now = current == entries_.end() ? nullptr : current->second;
        std::shared_ptr<Node> before = durable == durableEntries_.end() ? nullptr : durable->second;
        // Where both maps hold the same node, or neither holds one, that choice stands. Otherwise
        // a coin flip decides. A file created without a folder sync therefore vanishes half the
        // time, and a removed one comes back half the time.
        std::shared_ptr<Node> chosen = now == before || (random() & 1) ? now : before;
        if (chosen) after[name] = chosen;
    }
    std::set<const Node*> settled;
    for (auto& entry : after) {
        // A node reachable under more than one name is settled only once.
        if (settled.insert(entry.second.get()).second) settle(*entry.second, random);
    }
    entries_ = after;
    durableEntries_ = std::move(after);
    // Every handle opened before this point now fails with an I/O error.
    ++generation_;
}

jet::Result<std::unique_ptr<jet::File>> CrashFileSystem::openFile(const std::string& path,
                                                                  jet::OpenMode mode) {
    auto it = entries_.find(path);
    if (it == entries_.end()) {
        return Status::notFound(path + ": cannot open: No such file or directory");
    }
    // The handle shares the entry's node, so writes made through one handle are seen by every
    // other handle on the same file.
    return std::unique_ptr<jet::File>(std::make_unique<CrashFile>(*this, path, it->second, mode));
}

jet::Result<std::unique_ptr<jet::File>> CrashFileSystem::createFile(const std::string& path) {
    if (entries_.contains(path)) return Status::ioError(path + ": cannot create: File exists");
    auto node = std::make_shared<Node>();
    // The new file enters only entries_, so a crash may drop it unless its folder is synced.
    entries_[path] = node;
    return std::unique_ptr<jet::File>(
        std::make_unique<CrashFile>(*this, path, node, jet::OpenMode::ReadWrite));
}

jet::Result<bool> CrashFileSystem::fileExists(const std::string& path) {
    return entries_.contains(path);
}

jet::Status CrashFileSystem::removeFile(const std::string& path) {
    // Removal leaves durableEntries_ untouched until the folder is synced.
    if (entries_.erase(path) == 0) {
        return Status::notFound(path + ": cannot remove: No such file or directory");
    }
    return Status::ok();
}

jet::Status CrashFileSystem::syncFolderOf(const std::string& path) {
    const std::string folder = folderOf(path);
    std::set<std::string> names;
    for (const auto& entry : entries_) names.insert(entry.first);
    for (const auto& entry : durableEntries_) names.insert(entry.first);
    for (const auto& name : names) {
        // Only names whose direct parent is this folder are mirrored, so subfolders are not
        // synced. File contents are left to each file's own sync.
        if (folderOf(name) != folder) continue;
        auto current = entries_.find(name);
        if (current == entries_.end()) {
            durableEntries_.erase(name);
        } else {
            durableEntries_[name] = current->second;
        }
    }
    return Status::ok();
}

}  // namespace testsupport
