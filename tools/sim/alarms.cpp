/*
 * Turns the text of an alarm rule into an AlarmRule and applies rules to a panel's state.
 * ParseAlarmRule checks the parts from left to right and the first that fails gives the message.
 * Pages and positions count from 1 in the text and from 0 in the rule, and ApplyAlarms indexes
 * with them unchecked, so the range tests in parsing matter. Neither Tripped nor ApplyAlarms looks
 * at the rule's panel: the caller must pass the panel that the rules are for.
 */
#include "tools/sim/alarms.h"

namespace zorfr::sim {
namespace {

constexpr std::string_view USAGE = "want P:FIELD>LIMIT:annPAGE.POSITION (or <), e.g. 5:T2>170:ann1.3";

Failure Bad(std::string_view text, const std::string& why) {
    return Failure{"bad alarm '" + std::string(text) + "': " + why + " (" + std::string(USAGE) + ")"};
}

// "ann1.3" (or "A1.3"): page and position, both from 0.
std::optional<std::pair<int, int>> Target(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::optional<std::string_view> page = FieldName(text.substr(0, dot));
    // The missing dot must be caught before dot + 1 is used, which would wrap to 0 and read the
    // whole text as the position.
    if (dot == std::string_view::npos || !page || !page->starts_with("ann")) {
        return std::nullopt;
    }
    // Text that is no number becomes 0 and fails the same range test.
    const int position = ParseInt(text.substr(dot + 1)).value_or(0);
    if (position < 1 || position > ANNUNCIATOR_POSITIONS) {
        return std::nullopt;
    }
    // "ann1.3" becomes page 0, position 2.
    return std::pair{(*page)[3] - '1', position - 1};
}

}  // namespace

Result<AlarmRule> ParseAlarmRule(std::string_view text) {
    const std::vector<std::string_view> parts = Split(text, ':');
    if (parts.size() != 3) {
        return Bad(text, "three parts");
    }
    const Result<int> panel = ParsePanel(parts[0]);
    if (!panel) {
        return Bad(text, panel.error());
    }
    // The sign splits the part: "T2>170" has it at 2, which leaves T2 before it and 170 after.
    const std::size_t at = parts[1].find_first_of("<>");
    if (at == std::string_view::npos) {
        return Bad(text, "no > or <");
    }
    const std::optional<NumberField> field = FindNumberField(parts[1].substr(0, at));
    if (!field) {
        return Bad(text, "'" + std::string(parts[1].substr(0, at)) + "' is not a field that holds a number");
    }
    const std::optional<int> limit = ParseInt(parts[1].substr(at + 1));
    if (!limit) {
        return Bad(text, "the limit is not a whole number");
    }
    const std::optional<std::pair<int, int>> target = Target(parts[2]);
    if (!target) {
        return Bad(text, "'" + std::string(parts[2]) + "' is not an annunciator position (ann1.1 to ann4.6)");
    }
    return AlarmRule{*panel, *field, parts[1][at], *limit, target->first, target->second};
}

bool Tripped(const AlarmRule& rule, PanelState& panel) {
    const int value = NumberIn(panel, rule.field);
    // The limit itself does not trip: with >170, 170 is still quiet and 171 trips.
    return rule.comparison == '>' ? value > rule.limit : value < rule.limit;
}

void ApplyAlarms(const std::vector<AlarmRule>& rules, PanelState& panel) {
    for (const AlarmRule& rule : rules) {
        if (!Tripped(rule, panel)) {
            continue;
        }
        panel.annunciators[static_cast<std::size_t>(rule.page)][static_cast<std::size_t>(rule.position)] =
            true;
        panel.alarm = panel.alarm == 'C' ? 'C' : 'A';
    }
}

}  // namespace zorfr::sim
