// Errors as values. Every engine call that can fail returns a Status or a
// Result<T>; nothing in jet/ throws across its interface. A damaged file is
// ordinary input, so Corruption is a code of its own, not an assertion.
#pragma once

#include <string>
#include <utility>

namespace jet {

// [[nodiscard]] as Result: a failure dropped unread is lost to the user.
class [[nodiscard]] Status {
  public:
    enum class Code {
        Ok,
        NotFound,         // a file, table or column that does not exist
        Corruption,       // the file's bytes contradict the format
        NotSupported,     // a valid file or feature this engine refuses (accdb, encrypted, ...)
        InvalidArgument,  // a caller's value the column or command cannot take
        IOError,          // the operating system refused a read, write or sync
        Busy,             // another process holds the database's write lock
        Constraint,       // a write would break a unique index
    };

    Status() = default;

    static Status ok() { return {}; }
    static Status notFound(std::string msg) { return {Code::NotFound, std::move(msg)}; }
    static Status corruption(std::string msg) { return {Code::Corruption, std::move(msg)}; }
    static Status notSupported(std::string msg) { return {Code::NotSupported, std::move(msg)}; }
    static Status invalidArgument(std::string msg) {
        return {Code::InvalidArgument, std::move(msg)};
    }
    static Status ioError(std::string msg) { return {Code::IOError, std::move(msg)}; }
    static Status busy(std::string msg) { return {Code::Busy, std::move(msg)}; }
    static Status constraint(std::string msg) { return {Code::Constraint, std::move(msg)}; }

    bool isOk() const { return code_ == Code::Ok; }
    explicit operator bool() const { return isOk(); }
    Code code() const { return code_; }
    const std::string& message() const { return message_; }

    // The same status with context put in front: "1.mdb: " + message.
    Status withContext(const std::string& context) const {
        if (isOk()) return *this;
        return {code_, context + ": " + message_};
    }

    // The same code with another message; success stays success.
    Status withMessage(std::string message) const {
        if (isOk()) return *this;
        return {code_, std::move(message)};
    }

  private:
    Status(Code code, std::string msg) : code_(code), message_(std::move(msg)) {}

    Code code_ = Code::Ok;
    std::string message_;
};

}  // namespace jet
