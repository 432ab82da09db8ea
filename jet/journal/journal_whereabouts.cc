/*
 * Reads and writes the writer tag on a database file: interpretTag sorts a tag's value into this
 * open's own name, another absolute name that still reaches the same file, or nothing, and the
 * three public functions build on it.
 */
#include "jet/journal/journal_whereabouts.h"

#include "jet/io/resolved_path.h"
#include "jet/journal/journal.h"

namespace jet {

namespace {

// What a tag's value says, seen from the open through `ownName`.
WriterTag interpretTag(File& database, std::optional<std::string> name,
                       const std::string& ownName) {
    WriterTag found;
    if (!name) return found;
    if (*name == ownName) {
        found.ours = true;
        return found;
    }
    // An empty or relative value, or one holding a NUL, cannot name a path and counts as none
    // before any file system check.
    if (name->empty() || name->front() != '/' || name->find('\0') != std::string::npos) {
        return found;
    }
    if (database.isNamedBy(*name)) found.otherName = std::move(*name);
    return found;
}

}  // namespace

WriterTag readWriterTag(File& database, const std::string& ownName) {
    return interpretTag(database, database.readTag(kWriterTag), ownName);
}

std::optional<std::string> otherWritersJournal(File& database, const std::string& databasePath) {
    auto name = database.readTag(kWriterTag);
    if (!name) return std::nullopt;
    auto other = interpretTag(database, std::move(name), resolvedPath(databasePath)).otherName;
    if (!other) return std::nullopt;
    return Journal::pathFor(*other);
}

Status recordWriterName(File& database, const std::string& ownName) {
    Status recorded = database.writeTag(kWriterTag, ownName);
    // A file system without tags is not a failure: nothing is recorded and only the name's own
    // journal is used.
    if (recorded.code() == Status::Code::NotSupported) return Status::ok();
    return recorded;
}

}  // namespace jet
