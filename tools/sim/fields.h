// The panel values by name, as --set, value files and the control port's set and state commands use them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/sim/panel_state.h"
#include "tools/sim/screens.h"
#include "tools/sim/words.h"

namespace zorfr::sim {

// Fields go by their own name (t_discharge) or by the driver's gate name for the same value (T2, t2).

// A field that holds a number: the ones that can move and trip an alarm.
struct NumberField {
    std::size_t index;      // in the field table: stable, for seeds and keys
    std::string_view name;  // its own name, whichever name found it
    Range range;
};

// Nothing when `name` is no field or not a number (the letters, the annunciator pages).
std::optional<NumberField> FindNumberField(std::string_view name);
int& NumberIn(PanelState& panel, const NumberField& field);

// The field's own name; nothing when there is no such field.
std::optional<std::string_view> FieldName(std::string_view name);

// Sets the field called `name` from its text, or says why not (unknown name, bad letter, out of range).
Refusal SetField(PanelState& panel, std::string_view name, std::string_view value);

// Every field as name=value, blank-separated, in the order of FieldHelp.
std::string DescribePanel(const PanelState& panel);

// One line per field: name and what it takes.
std::string FieldHelp();

}  // namespace zorfr::sim
