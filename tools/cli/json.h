// A compact JSON writer: one document on one line, so a stream of them can be read line by line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorfr::cli {

class Json {
  public:
    Json& Begin();  // an object
    Json& End();
    Json& BeginArray();
    Json& EndArray();
    Json& Key(std::string_view key);
    Json& String(std::string_view text);  // UTF-8 in; control characters escaped
    Json& Number(int64_t value);
    Json& Bool(bool value);
    Json& Null();

    // Shorthands for a key and its value.
    Json& Field(std::string_view key, std::string_view text) { return Key(key).String(text); }
    Json& Field(std::string_view key, const char* text) { return Key(key).String(text); }
    Json& Field(std::string_view key, int64_t value) { return Key(key).Number(value); }
    Json& Field(std::string_view key, int value) { return Key(key).Number(value); }
    Json& Field(std::string_view key, bool value) { return Key(key).Bool(value); }
    Json& Numbers(std::string_view key, const std::vector<int>& values);
    Json& Strings(std::string_view key, const std::vector<std::string>& values);

    const std::string& text() const { return text_; }

  private:
    void Separate();

    std::string text_;
    std::vector<bool> first_;  // per open container: nothing written in it yet
    bool after_key_ = false;
};

}  // namespace zorfr::cli
