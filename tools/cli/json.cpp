/*
 * Builds compact JSON by appending to one string as the calls arrive. Every value passes through
 * Separate, which places the commas; first_ holds an entry per open container, pushed by Begin and
 * BeginArray and popped by End and EndArray. Callers must balance these and give a key before each
 * value in an object, as nothing here checks it.
 */
#include "tools/cli/json.h"

#include <cstdio>

namespace zorfr::cli {

void Json::Separate() {
    // The key has already placed the comma, so its value takes none.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) {
            text_ += ',';
        }
        first_.back() = false;
    }
}

Json& Json::Begin() {
    // Before the push, so the comma is decided by the enclosing container.
    Separate();
    text_ += '{';
    first_.push_back(true);
    return *this;
}

Json& Json::End() {
    text_ += '}';
    first_.pop_back();
    return *this;
}

Json& Json::BeginArray() {
    Separate();
    text_ += '[';
    first_.push_back(true);
    return *this;
}

Json& Json::EndArray() {
    text_ += ']';
    first_.pop_back();
    return *this;
}

Json& Json::Key(std::string_view key) {
    String(key);
    text_ += ':';
    // Set after String, whose own Separate would otherwise clear it.
    after_key_ = true;
    return *this;
}

Json& Json::String(std::string_view value) {
    Separate();
    text_ += '"';
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += c;
        } else if (c == '\n') {
            text_ += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            text_ += escape;
        } else {
            text_ += c;
        }
    }
    text_ += '"';
    return *this;
}

Json& Json::Number(int64_t value) {
    Separate();
    text_ += std::to_string(value);
    return *this;
}

Json& Json::Bool(bool value) {
    Separate();
    text_ += value ? "true" : "false";
    return *this;
}

Json& Json::Null() {
    Separate();
    text_ += "null";
    return *this;
}

Json& Json::Numbers(std::string_view key, const std::vector<int>& values) {
    Key(key).BeginArray();
    for (const int value : values) {
        Number(value);
    }
    return EndArray();
}

Json& Json::Strings(std::string_view key, const std::vector<std::string>& values) {
    Key(key).BeginArray();
    for (const std::string& value : values) {
        String(value);
    }
    return EndArray();
}

}  // namespace zorfr::cli
