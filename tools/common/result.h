// A value taken from the user or the system, or the one-line reason there is none. Shared by the tools.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace zorfr::tools {

struct Failure {
    std::string why;
};

template <typename T>
class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : error_(std::move(failure.why)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }

  private:
    std::optional<T> value_;
    std::string error_;
};

// The one-line reason a value is refused; none when it is taken.
using Refusal = std::optional<std::string>;

}  // namespace zorfr::tools

namespace zorfr::sim {
using tools::Failure;
using tools::Refusal;
using tools::Result;
}  // namespace zorfr::sim
