#include "jet/util/error_context.h"

#include <string>

namespace jet {
namespace {

// The name must be followed at once by ": ". So "cards.mdb: page 17" names cards.mdb, but
// "cards.mdbx: page 17" does not.
bool namesFile(const std::string& message, std::string_view fileName) {
    return message.size() > fileName.size() + 1 && message.starts_with(fileName) &&
           message.compare(fileName.size(), 2, ": ") == 0;
}

}  // namespace

std::string quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

std::string columnLabel(const Column& column) {
    return "column " + quoted(column.name);
}

Status inFile(const Status& status, std::string_view fileName) {
    // An ok status, or one whose message already names the file, is returned unchanged.
    if (status.isOk() || namesFile(status.message(), fileName)) return status;
    return status.withContext(std::string(fileName));
}

Status inTable(const Status& status, std::string_view fileName, std::string_view table) {
    if (status.isOk()) return status;
    std::string prefix = std::string(fileName) + ": table \"" + std::string(table) + "\": ";
    std::string rest = namesFile(status.message(), fileName)
                           ? status.message().substr(fileName.size() + 2)
                           : status.message();
    return status.withMessage(prefix + rest);
}

}  // namespace jet
