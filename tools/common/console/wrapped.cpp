#include "tools/common/console/wrapped.h"

#include <algorithm>
#include <vector>

namespace zorfr::tools {

std::size_t DisplayWidth(std::string_view utf8) {
    // Continuation bytes are 10xxxxxx.
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

namespace {

// The column where the line's text goes on: its description's (after its first gap of two spaces or more,
// as in a list of options), else its indentation.
std::size_t GoesOn(std::string_view line) {
    const std::size_t lead = std::min(line.find_first_not_of(' '), line.size());
    const std::size_t gap = line.find("  ", lead);
    const std::size_t column = gap == std::string_view::npos ? lead : line.find_first_not_of(' ', gap);
    return column == std::string_view::npos ? lead : column;
}

// A line the text's author broke: long, and the next one goes on where it does (and is not an option of
// its own).
constexpr std::size_t AUTHOR_BROKE_AT = 70;
// A description column is kept for a broken line while it leaves this much room, else its indentation.
constexpr std::size_t MOST_HANGING_ROOM = 20;

bool GoesOnIn(std::string_view line, std::string_view next) {
    const std::size_t indent = next.find_first_not_of(' ');
    return DisplayWidth(line) >= AUTHOR_BROKE_AT && indent != std::string_view::npos &&
           indent == GoesOn(line) && !(indent > 0 && next[indent] == '-');
}

// The text's paragraphs each on one line, for the width at hand to break them anew.
std::vector<std::string> Paragraphs(std::string_view text) {
    std::vector<std::string> lines;
    std::string_view last;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (!lines.empty() && GoesOnIn(last, line)) {
            lines.back() += " " + std::string(line.substr(line.find_first_not_of(' ')));
        } else {
            lines.emplace_back(line);
        }
        last = line;
        start = end + 1;
    }
    return lines;
}

// The byte at which the line's first `chars` characters end.
std::size_t ByteOf(std::string_view line, std::size_t chars) {
    std::size_t bytes = 0;
    for (std::size_t seen = 0; bytes < line.size(); ++bytes) {
        if ((static_cast<unsigned char>(line[bytes]) & 0xC0) != 0x80 && seen++ == chars) {
            break;
        }
    }
    return bytes;
}

}  // namespace

std::string Wrapped(std::string_view text, std::size_t width) {
    std::string out;
    for (std::string line : Paragraphs(text)) {
        const std::size_t column = GoesOn(line);
        const std::size_t lead = std::min(line.find_first_not_of(' '), line.size());
        const std::string indent(column + MOST_HANGING_ROOM <= width ? column : lead, ' ');
        while (DisplayWidth(line) > width) {
            std::size_t cut = line.rfind(' ', ByteOf(line, width));
            if (cut == std::string::npos || cut <= indent.size()) {
                cut = line.find(' ', ByteOf(line, width));  // a word longer than the room stays whole
            }
            const std::size_t rest = cut == std::string::npos ? cut : line.find_first_not_of(' ', cut);
            if (rest == std::string::npos) {
                break;
            }
            out += line.substr(0, cut) + "\n";
            line = indent + line.substr(rest);
        }
        out += line + "\n";
    }
    // As many line ends as the text had: none after a last line without one.
    if (!text.empty() && text.back() != '\n' && !out.empty()) {
        out.pop_back();
    }
    return out;
}

std::string FittedToConsole(std::string_view text, int width) {
    // One column short of the width: a console may move the cursor on after the last.
    return width > 1 ? Wrapped(text, static_cast<std::size_t>(width - 1)) : std::string(text);
}

}  // namespace zorfr::tools
