// Result<T>: a value or the Status that explains why there is none.
#pragma once

#include <cassert>
#include <optional>
#include <utility>

#include "jet/status.h"

namespace jet {

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}         // NOLINT: implicit by design
    Result(Status status) : status_(std::move(status)) {  // NOLINT: implicit by design
        assert(!status_.isOk() && "a Result without a value needs an error status");
    }

    bool isOk() const { return value_.has_value(); }
    explicit operator bool() const { return isOk(); }
    const Status& status() const { return status_; }

    T& value() & {
        assert(isOk());
        return *value_;
    }
    const T& value() const& {
        assert(isOk());
        return *value_;
    }
    T&& value() && {
        assert(isOk());
        return std::move(*value_);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

  private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace jet

// Early return on failure inside functions that return Status or Result<U>.
#define JET_TRY(expr)                                        \
    do {                                                     \
        ::jet::Status jet_try_status_ = (expr);              \
        if (!jet_try_status_.isOk()) return jet_try_status_; \
    } while (0)

#define JET_CONCAT_INNER_(a, b) a##b
#define JET_CONCAT_(a, b) JET_CONCAT_INNER_(a, b)
// JET_ASSIGN(auto page, cache.page(n)); binds the value or returns the error.
#define JET_ASSIGN(decl, expr) JET_ASSIGN_IMPL_(JET_CONCAT_(jet_result_, __LINE__), decl, expr)
#define JET_ASSIGN_IMPL_(tmp, decl, expr) \
    auto tmp = (expr);                    \
    if (!tmp.isOk()) return tmp.status(); \
    decl = std::move(tmp).value()
