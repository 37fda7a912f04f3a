/*
 * Pads, cuts and lines up table cells by display width instead of byte count. Columns measures
 * every cell first and then builds each line through PadTo, which does not shorten a text that is
 * too wide. CutTo is a separate step for a caller that needs an upper limit.
 */
#include "tools/cli/output/columns.h"

#include <algorithm>
#include <vector>

#include "tools/common/console/wrapped.h"

namespace zorfr::cli {

std::string PadTo(std::string text, std::size_t width, Align align) {
    const std::size_t has = tools::DisplayWidth(text);
    // The comparison comes first because the subtraction is unsigned: a text wider than `width`
    // would otherwise ask for a huge fill.
    const std::string fill(width > has ? width - has : 0, ' ');
    return align == Align::LEFT ? text + fill : fill + text;
}

std::string CutTo(std::string text, std::size_t width) {
    if (tools::DisplayWidth(text) <= width) {
        return text;
    }
    if (width == 0) {
        return "";
    }
    // The byte where character `width - 1` starts: what comes before it is kept.
    std::size_t chars = 0;
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        // Continuation bytes (10xxxxxx) are not counted, so the cut falls between characters:
        // "abcdef" at width 4 stops at byte 3 and gives "abc~".
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && chars++ + 1 == width) {
            break;
        }
    }
    text.resize(at);
    return text + "~";
}

std::vector<std::string> Columns(const std::vector<std::vector<std::string>>& rows,
                                 const std::vector<Align>& aligns, bool pad_last) {
    std::vector<std::size_t> widths;
    for (const std::vector<std::string>& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], tools::DisplayWidth(row[c]));
        }
    }
    std::vector<std::string> lines;
    for (const std::vector<std::string>& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const Align align = c < aligns.size() ? aligns[c] : Align::LEFT;
            line += (c == 0 ? "" : "  ") + PadTo(c < row.size() ? row[c] : "", widths[c], align);
        }
        if (!pad_last) {
            // On a line of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole
            // line goes.
            line.erase(line.find_last_not_of(' ') + 1);
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace zorfr::cli
