// The panel values by name, as --set, value files and the control port's set and state commands use them.
#pragma once

#include <string>
#include <string_view>

#include "tools/sim/panel_state.h"
#include "tools/sim/text.h"

namespace zorfr::sim {

// Sets the field called `name` from its text, or says why not (unknown name, bad letter, out of range).
Refusal SetField(PanelState& panel, std::string_view name, std::string_view value);

// Every field as name=value, blank-separated, in the order of FieldHelp.
std::string DescribePanel(const PanelState& panel);

// One line per field: name and what it takes.
std::string FieldHelp();

}  // namespace zorfr::sim
