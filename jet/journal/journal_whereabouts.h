// Where the journal of a database reached by several names is. Its name is
// the database's resolved name with "-journal" added (Journal::pathFor), yet
// the same file reached through a hard link in another folder, or a bind
// mount of the single file, resolves to another name with another journal.
// So the file itself carries the name its writers journal under: a tag (an
// extended attribute, jet/file.h), which every name of the file sees and
// the file's bytes know nothing of.
//
// A writer sets it to its own resolved name, durably, under the write lock
// and before its journal first holds a transaction; every open and every
// look of a reader follows it to that name's journal as well as its own. It
// is never removed: it counts only while the name it holds still reaches
// this same file (a renamed, removed or replaced name is ignored), and the
// journal it leads to still proves it belongs to this file before anything
// of it is applied.
//
// Where the file system keeps no extended attributes (some network and FAT
// mounts), nothing is tagged and only the name's own journal is looked at,
// as before: a change cut off through one name of such a file is then found
// only through names that resolve alike.
#pragma once

#include <optional>
#include <string>

#include "jet/file.h"
#include "jet/result.h"

namespace jet {

// The tag's key ("user.jet.writer" on POSIX).
inline constexpr const char* kWriterTag = "jet.writer";

struct WriterTag {
    // The tag holds `ownName` already: a writer has nothing to set.
    bool ours = false;
    // Another name of this same file, whose journal a writer through it used.
    std::optional<std::string> otherName;
};

// What the tag on `database` says, seen from the open through `ownName` (a
// resolved name). A tag that is not an absolute name, or names no longer
// this file, counts as none.
WriterTag readWriterTag(File& database, const std::string& ownName);

// The journal of the other name the tag on `database` leads to, seen from
// the open through `databasePath`, or none. Resolves the path only when
// there is a tag.
std::optional<std::string> otherWritersJournal(File& database, const std::string& databasePath);

// Sets the tag to `ownName` and makes it durable. OK where the file system
// keeps no tags.
Status recordWriterName(File& database, const std::string& ownName);

}  // namespace jet
