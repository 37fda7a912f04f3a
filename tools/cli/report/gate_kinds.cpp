/*
 * Turns a gate's raw value into words, bit positions or a column width. KindOf finds the entry
 * that describes a gate, and the other functions take that entry together with the value. The
 * catalogue is searched before the local catch-all entries, whose kind NONE makes a value print as
 * a bare number. Meaning and CompactMeaning differ only for masks, and both list positions through
 * ActivePositions.
 */
#include "tools/cli/report/gate_kinds.h"

#include <algorithm>

namespace zorfr::cli {
namespace {

// Gates the driver accepts that have no single value: by type, any index.
const std::vector<GateKind>& Others() {
    // Static because KindOf returns references into it. The '?' entry must stay last: KindOf takes
    // the last entry for a type it finds nowhere.
    static const std::vector<GateKind> others = {
        {'S',
         0,
         "set points",
         ValueKind::NONE,
         "",
         {},
         0,
         "set points are read as a block: use 'setpoints NN'"},
        {'R', 0, "start/stop", ValueKind::NONE, "", {}, 0, "a start/stop gate: use 'start NN' or 'stop NN'"},
        {'?', 0, "no known meaning", ValueKind::NONE, "", {}, 0, ""},
    };
    return others;
}

std::string Join(const std::vector<int>& numbers) {
    std::string text;
    for (const int n : numbers) {
        text += (text.empty() ? "" : ",") + std::to_string(n);
    }
    return text;
}

// Bit k stands for position k + 1, and bits from kind.positions upward are ignored. With 4
// positions, mask 0b1010 gives 2,4 when set is true and 1,3 when it is false.
std::vector<int> Positions(const GateKind& kind, int32_t mask, bool set) {
    std::vector<int> positions;
    for (int k = 0; k < kind.positions; ++k) {
        if (((mask >> k) & 1) == static_cast<int>(set)) {
            positions.push_back(k + 1);
        }
    }
    return positions;
}

// The value indexes the words from 0. A negative value or one past the end keeps its number: with
// three words, 7 gives "7 (unknown)".
std::string Word(const GateKind& kind, int32_t value) {
    const bool known = value >= 0 && static_cast<std::size_t>(value) < kind.words.size();
    return known ? std::string(kind.words[static_cast<std::size_t>(value)])
                 : std::to_string(value) + " (unknown)";
}

}  // namespace

const GateKind& KindOf(char type, int index) {
    for (const GateKind& kind : GateKinds()) {
        if (kind.type == type && kind.index == index) {
            return kind;
        }
    }
    // Reached only when no catalogue entry has both type and index; here the type alone decides.
    for (const GateKind& kind : Others()) {
        if (kind.type == type) {
            return kind;
        }
    }
    return Others().back();
}

std::vector<int> ActivePositions(const GateKind& kind, int32_t mask) {
    return Positions(kind, mask, false);
}
std::vector<int> ClearPositions(const GateKind& kind, int32_t mask) {
    return Positions(kind, mask, true);
}

std::string Meaning(const GateKind& kind, int32_t value) {
    if (kind.kind != ValueKind::MASK) {
        return CompactMeaning(kind, value);
    }
    const std::vector<int> active = ActivePositions(kind, value);
    return (active.empty() ? "none active" : "active " + Join(active)) + " (of 1-" +
           std::to_string(kind.positions) + ")";
}

std::string CompactMeaning(const GateKind& kind, int32_t value) {
    switch (kind.kind) {
        case ValueKind::NUMBER:
            return std::to_string(value) + " " + std::string(kind.unit);
        case ValueKind::WORDS:
            return Word(kind, value);
        case ValueKind::MASK: {
            const std::vector<int> active = ActivePositions(kind, value);
            return "active:" + (active.empty() ? std::string("-") : Join(active));
        }
        case ValueKind::NONE:
            break;
    }
    return std::to_string(value);
}

std::size_t MeaningWidth(const GateKind& kind) {
    switch (kind.kind) {
        case ValueKind::NUMBER:
            return 5 + kind.unit.size();  // "-9999" and the unit
        case ValueKind::WORDS: {
            std::size_t widest = 0;
            for (const std::string_view word : kind.words) {
                widest = std::max(widest, word.size());
            }
            return widest;
        }
        case ValueKind::MASK:
            // The widest mask has every position active: n single digits and n - 1 commas, so 4
            // positions take 7 + 7 = 14 characters, as in "active:1,2,3,4".
            return std::string("active:").size() + 2 * static_cast<std::size_t>(kind.positions) - 1;
        case ValueKind::NONE:
            break;
    }
    return 6;
}

}  // namespace zorfr::cli
