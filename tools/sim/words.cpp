/*
 * Takes text apart and pads numbers without keeping any state. The split functions return views
 * into the caller's text, which must outlive them.
 */
#include "tools/sim/words.h"

#include <algorithm>
#include <charconv>

namespace zorfr::sim {

std::optional<int> ParseInt(std::string_view text) {
    // from_chars accepts a minus but no plus, so the plus is removed here. "+-5" keeps its plus
    // and is refused, as is a lone "+".
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // "12a" stops before the end, and a number too large for int gives an error; both are refused.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> SplitWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        // The last word has no blank after it, so npos is cut down to the text's length.
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    // Adds the rest after the last separator, so an empty text gives one empty part.
    parts.push_back(text.substr(start));
    return parts;
}

std::string ZeroPadded(int value, int digits) {
    std::string text = std::to_string(value);
    // A longer number is never cut: 123 to two digits stays "123".
    if (text.size() < static_cast<std::size_t>(digits)) {
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    }
    return text;
}

}  // namespace zorfr::sim
