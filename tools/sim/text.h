// Small text helpers shared by the simulator's parsers and its trace.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorfr::sim {

// The reason something given by the user was refused; nothing when it was taken.
using Refusal = std::optional<std::string>;

struct Failure {
    std::string why;
};

// A parsed value, or the reason there is none.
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

// Bytes as readable text: CR, LF, tab and backslash as escapes, other unprintable bytes as \xHH.
std::string Escape(std::string_view bytes);

// A whole decimal number with an optional sign; nothing when anything else is there.
std::optional<int> ParseInt(std::string_view text);

// Words separated by blanks or tabs.
std::vector<std::string_view> SplitWords(std::string_view text);

// Parts between separators, empty ones included ("a::b" has three).
std::vector<std::string_view> Split(std::string_view text, char separator);

// value with leading zeros to `digits` digits.
std::string ZeroPadded(int value, int digits);

}  // namespace zorfr::sim
