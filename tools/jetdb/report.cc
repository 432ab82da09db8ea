/*
 * Formats the tool's messages and prints each one as a single flushed line on standard error. The
 * reporting functions return the exit code for that kind of report. describeError puts file, table
 * and column, whichever are set and in that order, ahead of the message. The reporting functions
 * add the "jetdb:" or "jetdb: warning:" lead, and a usage error points to the matching --help.
 */
#include "tools/jetdb/report.h"

#include <cstdio>

#include "jet/journal/journal.h"
#include "tools/jetdb/command.h"

namespace jetdb {

namespace {

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Messages are one line: a line break inside (a table name can hold one) is
// shown as a space.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text, so a text shorter than the prefix simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// For a place with file "a.jet" and table "t", the message "a.jet: bad page" gives "a.jet: table
// 't': bad page". Only the file prefix is checked for in the message, and only once.
std::string describeError(const ErrorPlace& place, std::string_view message) {
    std::string text;
    if (!place.file.empty()) {
        text += place.file;
        text += ": ";
        // The engine may already have named the file.
        if (startsWith(message, text)) message.remove_prefix(text.size());
    }
    if (!place.table.empty()) {
        text += "table '";
        text += place.table;
        text += "': ";
    }
    if (!place.column.empty()) {
        text += "column '";
        text += place.column;
        text += "': ";
    }
    text += message;
    // Applied to the whole text, so line breaks coming from the place or from the message both
    // become spaces.
    return oneLine(std::move(text));
}

// Strips a leading file prefix, then a table prefix written with double quotes, each only if
// present and in that order. For example, a.jet: table "t": no row becomes "no row".
std::string_view withoutPlace(std::string_view message, const ErrorPlace& place) {
    for (const std::string& prefix :
         {std::string(place.file) + ": ", "table \"" + std::string(place.table) + "\": "}) {
        if (startsWith(message, prefix)) message.remove_prefix(prefix.size());
    }
    return message;
}

int reportFileError(const ErrorPlace& place, const jet::Status& status) {
    return reportFileError(place, status.message());
}

int reportFileError(const ErrorPlace& place, std::string_view message) {
    printLine("jetdb: " + describeError(place, message));
    return kExitFileError;
}

int reportUsageError(std::string_view command, std::string_view message) {
    // For command "import" and message "bad flag", this prints: jetdb import: bad flag (see 'jetdb
    // import --help').
    std::string prefix = command.empty() ? "jetdb" : "jetdb " + std::string(command);
    std::string help = command.empty() ? "jetdb --help" : prefix + " --help";
    printLine(oneLine(prefix + ": " + std::string(message) + " (see '" + help + "')"));
    return kExitUsage;
}

void reportWarning(const ErrorPlace& place, std::string_view message) {
    printLine("jetdb: warning: " + describeError(place, message));
}

void reportRecovery(std::string_view file, jet::OpenRecovery recovery) {
    // RolledBack and ReadAsBefore print plain notes, ForeignJournal prints a warning naming the
    // journal's path, and None and Completed print nothing.
    switch (recovery) {
        case jet::OpenRecovery::RolledBack:
            printLine("jetdb: " +
                      describeError({file},
                                    "rolled back an unfinished change left by a process that "
                                    "stopped"));
            break;
        case jet::OpenRecovery::ReadAsBefore:
            printLine("jetdb: " +
                      describeError({file},
                                    "read as it was before an unfinished change left by a "
                                    "process that stopped (the file cannot be written, so the "
                                    "change stays until a program that may write it opens it)"));
            break;
        case jet::OpenRecovery::ForeignJournal:
            printLine(
                "jetdb: warning: " +
                describeError({file}, "the journal " + jet::Journal::pathFor(std::string(file)) +
                                          " left by a process that stopped belongs to another "
                                          "copy of the file (restored or replaced since), so it "
                                          "was not applied: the file is read as it stands and "
                                          "cannot be changed. Move the journal away if the file "
                                          "was put there on purpose"));
            break;
        case jet::OpenRecovery::None:
        case jet::OpenRecovery::Completed:
            break;
    }
}

}  // namespace jetdb
