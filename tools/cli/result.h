// A value taken from the user, or the one-line reason it was refused.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace zorfr::cli {

struct Refused {
    std::string why;
};

template <typename T>
class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Refused refused) : error_(std::move(refused.why)) {}

    explicit operator bool() const { return value_.has_value(); }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }

  private:
    std::optional<T> value_;
    std::string error_;
};

}  // namespace zorfr::cli
