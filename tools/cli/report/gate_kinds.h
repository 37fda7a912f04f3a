// A gate's value in words, as zorfr-cli shows it, from the catalogue of what each gate holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/command_line/shared_names.h"
#include "tools/common/gate_catalogue.h"

namespace zorfr::cli {

using tools::GateKind;
using tools::GateKinds;  // every gate that has a value, in order, for help texts
using tools::ValueKind;

// The kind of a decoded gate; a catch-all entry of kind NONE for addresses without a known meaning.
const GateKind& KindOf(char type, int index);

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
