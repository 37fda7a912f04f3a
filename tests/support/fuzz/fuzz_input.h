// Ways the targets cut their input up: words at NUL bytes or line ends, as a command line has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorfr::fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The words between NUL bytes and line ends; an empty input is no words at all. No word holds a line end, so
// one in a message the tools print as a line can only be the tools' own.
inline std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    if (text.empty()) {
        return words;
    }
    for (size_t start = 0;;) {
        const size_t end = text.find_first_of(std::string_view("\0\n", 2), start);
        words.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return words;
        }
        start = end + 1;
    }
}

inline std::vector<std::string_view> Views(const std::vector<std::string>& words) {
    return {words.begin(), words.end()};
}

// Whether a word starts with `prefix`: the targets leave out the options that name files to read.
inline bool AnyStartsWith(const std::vector<std::string>& words, std::string_view prefix) {
    for (const std::string& word : words) {
        if (word.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// The text as Notepad may save it: every "\n" as "\r\n"; a "\r" already before it stays single.
inline std::string WindowsLineEnds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

// A message the tools print as one line: something, and no line end inside it.
inline bool OneLine(std::string_view message) {
    return !message.empty() && message.find('\n') == std::string_view::npos;
}

}  // namespace zorfr::fuzz
