/*
 * Keeps one table that ties field names to the members of PanelState, and reads, checks and writes
 * panel values through it. A name is looked up in the table, and the variant in the row found then
 * decides how the value is parsed, limited and shown. Setting from text and the help take their
 * limits from the same source, so they agree. Number fields can also be held as a NumberField,
 * whose index leads back to the row without another lookup. The table is constant and the panel is
 * passed in by the caller, so no state is kept between calls.
 */
#include "tools/sim/fields.h"

#include <array>
#include <variant>

#include "tools/sim/screens.h"

namespace zorfr::sim {
namespace {

// A whole number held directly in the panel, reached through a pointer to member; min and max are
// both allowed values.
struct Number {
    int PanelState::*member;
    int min;
    int max;
};
// A one-character value; each character of allowed is one accepted value, in that case exactly.
struct Letter {
    char PanelState::*member;
    std::string_view allowed;
};
// The index counts from 0 while the field names count from 1: ann1 is annunciators[0].
struct Page {
    int index;
};
// Carries no limits of its own: they are asked of SetPointRange by index, which counts from 0 (sp1
// is 0).
struct SetPoint {
    int index;
};

// One row of the table. The alternative held in access selects the parsing, the limits and the
// text form.
struct Field {
    std::string_view name;
    std::string_view gate;  // the driver's name for the same value
    std::variant<Number, Letter, Page, SetPoint> access;
    std::string_view help;
};

// The order matters: a row's position is the index in NumberField, and the description and the
// help list fields in this order. A row put in the middle shifts the index of those after it.
const std::array FIELDS = {
    Field{"slide", "I1", Number{&PanelState::slide, 0, 100}, "slide valve position, %"},
    Field{"slide_mode", "I2", Letter{&PanelState::slide_mode, "RAM"},
          "slide valve mode: R remote, A auto, M manual"},
    Field{"state", "I3", Letter{&PanelState::state, "DRO"},
          "compressor state: D delay-recycle, R running, O off"},
    Field{"mode", "I4", Letter{&PanelState::mode, "RMOA"},
          "compressor mode: R remote, M manual, O off, A auto"},
    Field{"alarm", "I5", Letter{&PanelState::alarm, "CAN"}, "alarm state: C cutout, A alarm, N normal"},
    Field{"p_suction", "P1", Number{&PanelState::p_suction, 0, 999},
          "suction pressure (also in the I reply)"},
    Field{"p_discharge", "P2", Number{&PanelState::p_discharge, 0, 999}, "discharge pressure"},
    Field{"p_oil", "P3", Number{&PanelState::p_oil, 0, 999}, "oil pressure"},
    Field{"p_filter", "P4", Number{&PanelState::p_filter, 0, 999}, "filter differential pressure"},
    Field{"t_suction", "T1", Number{&PanelState::t_suction, -999, 999}, "suction temperature (signed)"},
    Field{"t_discharge", "T2", Number{&PanelState::t_discharge, 0, 999}, "discharge temperature"},
    Field{"t_oil", "T3", Number{&PanelState::t_oil, 0, 999}, "oil temperature"},
    Field{"t_separator", "T4", Number{&PanelState::t_separator, 0, 999}, "separator temperature"},
    Field{"amps", "I6", Number{&PanelState::amps, 0, 999}, "full-load amps"},
    Field{"ann1", "A1", Page{0}, "annunciator page 1"},
    Field{"ann2", "A2", Page{1}, "annunciator page 2"},
    Field{"ann3", "A3", Page{2}, "annunciator page 3"},
    Field{"ann4", "A4", Page{3}, "annunciator page 4"},
    Field{"sp1", "S1", SetPoint{0}, "set point 1"},
    Field{"sp2", "S2", SetPoint{1}, "set point 2"},
    Field{"sp3", "S3", SetPoint{2}, "set point 3"},
    Field{"sp4", "S4", SetPoint{3}, "set point 4"},
    Field{"sp5", "S5", SetPoint{4}, "set point 5"},
    Field{"sp6", "S6", SetPoint{5}, "set point 6"},
    Field{"sp7", "S7", SetPoint{6}, "set point 7"},
    Field{"sp8", "S8", SetPoint{7}, "set point 8"},
    Field{"sp9", "S9", SetPoint{8}, "set point 9"},
};

// Gathers the call operators of several lambdas in one object, so that std::visit picks the lambda
// by the alternative held. A new alternative in access without a matching lambda fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets Overloaded{...} deduce its types from the lambdas, whose types can't be written out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Changes a to z and passes other characters through, whatever the locale.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Gate names in either case, as the driver takes them.
bool IsGateName(std::string_view gate, std::string_view name) {
    // The sizes are compared first, so an empty name stops there and name[0] is not read. Just the
    // letter is folded: t2 matches T2, and the digit must be the same.
    return name.size() == gate.size() && Upper(name[0]) == gate[0] && name.substr(1) == gate.substr(1);
}

// Own names must match in case, unlike gate names. The result points into the constant table, so
// it stays valid, and its position there can be worked out from it; null when no row matches.
const Field* FindField(std::string_view name) {
    for (const Field& field : FIELDS) {
        if (field.name == name || IsGateName(field.gate, name)) {
            return &field;
        }
    }
    return nullptr;
}

// The target is written after both checks pass, so a refused value leaves the panel as it was.
// With 0..100, the text 100 is taken and 101 gives "101 is outside 0..100".
Refusal SetNumber(int& target, Range range, std::string_view value) {
    const std::optional<int> number = ParseInt(value);
    if (!number) {
        return "'" + std::string(value) + "' is not a number";
    }
    if (*number < range.min || *number > range.max) {
        return std::to_string(*number) + " is outside " + std::to_string(range.min) + ".." +
               std::to_string(range.max);
    }
    target = *number;
    return std::nullopt;
}

// The length is checked before value[0] is read, so empty text is refused too. Case counts: for
// slide_mode R is taken and r is refused.
Refusal SetLetter(char& target, std::string_view allowed, std::string_view value) {
    if (value.size() != 1 || allowed.find(value[0]) == std::string_view::npos) {
        return "'" + std::string(value) + "' is not one of " + std::string(allowed);
    }
    target = value[0];
    return std::nullopt;
}

// Six characters, position 1 first: * or 1 active, - or 0 inactive.
Refusal SetPage(AnnunciatorPage& page, std::string_view value) {
    constexpr std::string_view ACTIVE = "*1";
    constexpr std::string_view INACTIVE = "-0";
    AnnunciatorPage parsed{};
    bool valid = value.size() == parsed.size();
    // The length check comes first and keeps value[k] in bounds; the loop ends at the first bad
    // character. For example *-1-00 makes positions 1 and 3 active.
    for (std::size_t k = 0; valid && k < parsed.size(); ++k) {
        parsed[k] = ACTIVE.find(value[k]) != std::string_view::npos;
        valid = parsed[k] || INACTIVE.find(value[k]) != std::string_view::npos;
    }
    if (!valid) {
        return "'" + std::string(value) + "' is not six of * or - (or 1 or 0)";
    }
    // Parsed aside and copied when whole, so a bad character at the end can't leave a half-changed
    // page.
    page = parsed;
    return std::nullopt;
}

// Writes the * and - form whichever form was set, and SetPage can read it back.
std::string PageText(const AnnunciatorPage& page) {
    std::string text;
    for (const bool active : page) {
        text += active ? '*' : '-';
    }
    return text;
}

std::string FieldText(const PanelState& panel, const Field& field) {
    return std::visit(Overloaded{
                          [&](const Number& n) { return std::to_string(panel.*n.member); },
                          [&](const Letter& l) { return std::string(1, panel.*l.member); },
                          [&](const Page& p) { return PageText(panel.annunciators[p.index]); },
                          [&](const SetPoint& s) { return std::to_string(panel.setpoints[s.index]); },
                      },
                      field.access);
}

// The set point's range is looked up here just as in SetField, so the help shows the limits that
// are enforced.
std::string Takes(const Field& field) {
    return std::visit(
        Overloaded{
            [](const Number& n) { return std::to_string(n.min) + ".." + std::to_string(n.max); },
            [](const Letter& l) { return "one of " + std::string(l.allowed); },
            [](const Page&) { return std::string("six of * (active) or - (inactive)"); },
            [](const SetPoint& s) {
                const Range range = SetPointRange(s.index);
                return std::to_string(range.min) + ".." + std::to_string(range.max);
            },
        },
        field.access);
}

// The field must be a number or a set point: for a letter or a page std::get throws. NumberIn
// relies on FindNumberField having let through just those two.
int& NumberOf(PanelState& panel, const Field& field) {
    if (const auto* number = std::get_if<Number>(&field.access)) {
        return panel.*number->member;
    }
    return panel.setpoints[static_cast<std::size_t>(std::get<SetPoint>(field.access).index)];
}

// Being without a range is what marks letters and pages as not numbers for FindNumberField.
std::optional<Range> NumberRange(const Field& field) {
    if (const auto* number = std::get_if<Number>(&field.access)) {
        return Range{number->min, number->max};
    }
    if (const auto* setpoint = std::get_if<SetPoint>(&field.access)) {
        return SetPointRange(setpoint->index);
    }
    return std::nullopt;
}

}  // namespace

std::optional<NumberField> FindNumberField(std::string_view name) {
    const Field* field = FindField(name);
    // An unknown name and a field that is no number both end up as no range, so one test below
    // covers them.
    const std::optional<Range> range = field != nullptr ? NumberRange(*field) : std::nullopt;
    if (!range) {
        return std::nullopt;
    }
    // The index is the distance from the start of the table: t2 finds the row at 10 and gives
    // index 10, name t_discharge and range 0..999.
    return NumberField{static_cast<std::size_t>(field - FIELDS.data()), field->name, *range};
}

// Hands out the panel's own int, so writes through it skip the range check; the caller has to keep
// to field.range. The reference is good for as long as the panel is.
int& NumberIn(PanelState& panel, const NumberField& field) {
    return NumberOf(panel, FIELDS[field.index]);
}

std::optional<std::string_view> FieldName(std::string_view name) {
    const Field* field = FindField(name);
    return field != nullptr ? std::optional<std::string_view>(field->name) : std::nullopt;
}

Refusal SetField(PanelState& panel, std::string_view name, std::string_view value) {
    const Field* field = FindField(name);
    if (field == nullptr) {
        return "unknown field '" + std::string(name) + "'";
    }
    const Refusal refusal =
        std::visit(Overloaded{
                       [&](const Number& n) {
                           return SetNumber(panel.*n.member, {n.min, n.max}, value);
                       },
                       [&](const Letter& l) { return SetLetter(panel.*l.member, l.allowed, value); },
                       [&](const Page& p) { return SetPage(panel.annunciators[p.index], value); },
                       [&](const SetPoint& s) {
                           return SetNumber(panel.setpoints[s.index], SetPointRange(s.index), value);
                       },
                   },
                   field->access);
    // The name is put in front as the caller wrote it, so setting T2 to 1200 gives "T2: 1200 is
    // outside 0..999".
    if (refusal) {
        return std::string(name) + ": " + *refusal;
    }
    return std::nullopt;
}

std::string DescribePanel(const PanelState& panel) {
    std::string text;
    for (const Field& field : FIELDS) {
        // The blank goes before each field but the first, so the text has none at either end.
        text += (text.empty() ? "" : " ") + std::string(field.name) + "=" + FieldText(panel, field);
    }
    return text;
}

std::string FieldHelp() {
    std::string text;
    for (const Field& field : FIELDS) {
        std::string line = "  " + std::string(field.name);
        // Pads to a fixed column, but resize also cuts: with the two leading blanks, a name over
        // 14 characters would lose its end. The longest now, t_discharge, reaches column 13.
        line.resize(16, ' ');
        line += field.gate;
        line.resize(20, ' ');
        text += line + std::string(field.help) + " (" + Takes(field) + ")\n";
    }
    return text;
}

}  // namespace zorfr::sim
