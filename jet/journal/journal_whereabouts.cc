#include "jet/journal/journal_whereabouts.h"

#include "jet/io/resolved_path.h"
#include "jet/journal/journal.h"

namespace jet {

WriterTag readWriterTag(File& database, const std::string& ownName) {
    WriterTag found;
    auto name = database.readTag(kWriterTag);
    if (!name) return found;
    if (*name == ownName) {
        found.ours = true;
        return found;
    }
    if (name->empty() || name->front() != '/' || name->find('\0') != std::string::npos) {
        return found;
    }
    if (database.isNamedBy(*name)) found.otherName = std::move(*name);
    return found;
}

std::optional<std::string> otherWritersJournal(File& database, const std::string& databasePath) {
    if (!database.readTag(kWriterTag)) return std::nullopt;
    auto other = readWriterTag(database, resolvedPath(databasePath)).otherName;
    if (!other) return std::nullopt;
    return Journal::pathFor(*other);
}

Status recordWriterName(File& database, const std::string& ownName) {
    Status recorded = database.writeTag(kWriterTag, ownName);
    if (recorded.code() == Status::Code::NotSupported) return Status::ok();
    return recorded;
}

}  // namespace jet
