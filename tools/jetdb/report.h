// How jetdb tells the user what went wrong: one line on standard error,
// naming the file and, where there is one, the table and the column.
//
//   jetdb: cards.mdb: table 'VorrsOrsk': <what the engine said>
//   jetdb export: missing arguments: expected FILE TABLE (see 'jetdb export --help')
#pragma once

#include <string>
#include <string_view>

#include "jet/database.h"
#include "jet/status.h"

namespace jetdb {

// Where an error happened; empty parts are left out of the message.
struct ErrorPlace {
    ErrorPlace(std::string_view inFile = {}, std::string_view inTable = {},
               std::string_view inColumn = {})
        : file(inFile), table(inTable), column(inColumn) {}
    std::string_view file;
    std::string_view table;
    std::string_view column;
};

std::string describeError(const ErrorPlace& place, std::string_view message);

// An engine message without the file and table it starts with ("1.mdb: table
// \"Cards\": "), for messages that name the place themselves.
std::string_view withoutPlace(std::string_view message, const ErrorPlace& place);

// Prints the error and returns kExitFileError.
int reportFileError(const ErrorPlace& place, const jet::Status& status);
int reportFileError(const ErrorPlace& place, std::string_view message);

// Prints the usage error and returns kExitUsage.
int reportUsageError(std::string_view command, std::string_view message);

void reportWarning(const ErrorPlace& place, std::string_view message);

// Tells, once per open, of a change cut off by a stopped program that the
// open rolled back or read past; a completed one goes unsaid (the file holds
// what that program committed).
void reportRecovery(std::string_view file, jet::OpenRecovery recovery);

}  // namespace jetdb
