// What each gate of a panel holds, in the panel's order: the panels' own meanings of the driver's numbers,
// which every tool shows (zorfr-cli's readings, zorfr-gateway's register map).
#pragma once

#include <string_view>
#include <vector>

namespace zorfr::tools {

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
    bool negative = false;                // NUMBER: can be below zero
};

// Every gate that has a single value (not the set-point block, not start/stop), in order.
const std::vector<GateKind>& GateKinds();

}  // namespace zorfr::tools
