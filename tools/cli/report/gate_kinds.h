// What each gate of a panel holds, and its value in words: the panels' own meanings of the driver's numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorfr::cli {

enum class ValueKind { NUMBER, WORDS, MASK, NONE };

struct GateKind {
    char type;
    int index;
    std::string_view name;
    ValueKind kind;
    std::string_view unit;                // NUMBER
    std::vector<std::string_view> words;  // WORDS: by value
    int positions;                        // MASK: how many positions the page reports
    std::string_view hint;                // NONE: why a single read has no value
};

// The kind of a decoded gate; a catch-all entry of kind NONE for addresses without a known meaning.
const GateKind& KindOf(char type, int index);
// Every gate that has a value, in order, for help texts.
const std::vector<GateKind>& GateKinds();

// Positions (1-based) of an annunciator page that are active: those whose bit is clear, since the driver
// sets a bit for every position that does not show the active mark.
std::vector<int> ActivePositions(const GateKind& kind, int32_t mask);
std::vector<int> ClearPositions(const GateKind& kind, int32_t mask);

// "90 %", "running", "active 1,3": the value as an engineer reads it; compact drops the words around masks.
std::string Meaning(const GateKind& kind, int32_t value);
std::string CompactMeaning(const GateKind& kind, int32_t value);
// The widest compact meaning the gate can have, for table columns.
std::size_t MeaningWidth(const GateKind& kind);

}  // namespace zorfr::cli
