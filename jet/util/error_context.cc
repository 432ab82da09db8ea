#include "jet/util/error_context.h"

#include <string>

namespace jet {
namespace {

bool namesFile(const std::string& message, std::string_view fileName) {
    return message.size() > fileName.size() + 1 && message.starts_with(fileName) &&
           message.compare(fileName.size(), 2, ": ") == 0;
}

Status withMessage(Status::Code code, std::string message) {
    switch (code) {
        case Status::Code::Ok:
            return Status::ok();
        case Status::Code::NotFound:
            return Status::notFound(std::move(message));
        case Status::Code::Corruption:
            return Status::corruption(std::move(message));
        case Status::Code::NotSupported:
            return Status::notSupported(std::move(message));
        case Status::Code::InvalidArgument:
            return Status::invalidArgument(std::move(message));
        case Status::Code::IOError:
            return Status::ioError(std::move(message));
        case Status::Code::Busy:
            return Status::busy(std::move(message));
        case Status::Code::Constraint:
            return Status::constraint(std::move(message));
    }
    return Status::corruption(std::move(message));
}

}  // namespace

std::string quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

std::string columnLabel(const Column& column) {
    return "column " + quoted(column.name);
}

Status inFile(const Status& status, std::string_view fileName) {
    if (status.isOk() || namesFile(status.message(), fileName)) return status;
    return status.withContext(std::string(fileName));
}

Status inTable(const Status& status, std::string_view fileName, std::string_view table) {
    if (status.isOk()) return status;
    std::string prefix = std::string(fileName) + ": table \"" + std::string(table) + "\": ";
    std::string rest = namesFile(status.message(), fileName)
                           ? status.message().substr(fileName.size() + 2)
                           : status.message();
    return withMessage(status.code(), prefix + rest);
}

}  // namespace jet
