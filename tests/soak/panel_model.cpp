/*
 * Holds the table of panel fields, draws random new values for them and keeps the text each panel
 * shows. Draw only proposes a value: it looks into the pool but reserves nothing there. Put
 * records the value and takes its number in the pool, so a drawn number should be put before the
 * next draw, or two fields may be given the same one. The pool is held by reference and must
 * outlive the model.
 */
#include "tests/soak/panel_model.h"

#include <stdexcept>

namespace zorfr::soak {
namespace {

FieldKind Number(std::string_view name, int min, int max) {
    return {name, min, max, "", false};
}
FieldKind Letters(std::string_view name, std::string_view letters) {
    return {name, 0, 0, letters, false};
}
FieldKind Page(std::string_view name) {
    return {name, 0, 0, "", true};
}

// Told by exclusion, so a letter field needs a non-empty set of letters to count as one.
bool IsNumber(const FieldKind& field) {
    return field.letters.empty() && !field.page;
}

std::string DrawPage(Rng& rng) {
    std::string page;
    for (int k = 0; k < 6; ++k) {
        page += rng.Chance(50) ? '*' : '-';
    }
    return page;
}

}  // namespace

// The simulator's ranges; set points are as wide as their columns on the screen.
const std::vector<FieldKind>& Fields() {
    // Built once and never changed, so references from FieldNamed stay valid, and the names and
    // letters point at string literals.
    static const std::vector<FieldKind> fields = {
        Number("slide", 0, 100),
        Letters("slide_mode", "RAM"),
        Letters("state", "DRO"),
        Letters("mode", "RMOA"),
        Letters("alarm", "CAN"),
        Number("p_suction", 0, 999),
        Number("p_discharge", 0, 999),
        Number("p_oil", 0, 999),
        Number("p_filter", 0, 999),
        Number("t_suction", -999, 999),
        Number("t_discharge", 0, 999),
        Number("t_oil", 0, 999),
        Number("t_separator", 0, 999),
        Number("amps", 0, 999),
        Page("ann1"),
        Page("ann2"),
        Page("ann3"),
        Page("ann4"),
        Number("sp1", -99, 999),
        Number("sp2", -99, 999),
        Number("sp3", -99, 999),
        Number("sp4", -999, 9999),
        Number("sp5", -999, 9999),
        Number("sp6", -99, 999),
        Number("sp7", -99, 999),
        Number("sp8", -99, 999),
        Number("sp9", -9, 99),
    };
    return fields;
}

const FieldKind& FieldNamed(std::string_view name) {
    for (const FieldKind& field : Fields()) {
        if (field.name == name) {
            return field;
        }
    }
    throw std::logic_error("no simulator field " + std::string(name));
}

// Erasing comes first so that swapping a number for itself leaves it taken; the other order would
// free it.
void ValuePool::Swap(int old_value, int new_value) {
    used_.erase(old_value);
    used_.insert(new_value);
}

PanelModel::PanelModel(const std::vector<int>& panels, ValuePool& pool) : panels_(panels), pool_(pool) {}

// The field must have been put on this panel before: an unknown panel throws, but an unset field
// is not checked for.
const std::string& PanelModel::Get(int panel, std::string_view field) const {
    return values_.at(panel).find(field)->second;
}

std::string PanelModel::Draw(int panel, const FieldKind& field, Rng& rng) const {
    const auto of_panel = values_.find(panel);
    const std::string* now = nullptr;
    if (of_panel != values_.end()) {
        const auto found = of_panel->second.find(field.name);
        now = found == of_panel->second.end() ? nullptr : &found->second;
    }
    // Ends only on a value that fits, so a numeric range must still hold a free number and a
    // letter field showing a value needs a second letter. A number now shown is itself in the pool
    // and is already passed over by Free.
    for (;;) {
        std::string value;
        if (field.page) {
            value = DrawPage(rng);
        } else if (!field.letters.empty()) {
            const int letters = static_cast<int>(field.letters.size());
            value = std::string(1, field.letters[static_cast<size_t>(rng.Pick(letters))]);
        } else {
            const int number = rng.Between(field.min, field.max);
            if (!pool_.Free(number)) {
                continue;
            }
            value = std::to_string(number);
        }
        if (now == nullptr || *now != value) {
            return value;
        }
    }
}

void PanelModel::Put(int panel, std::string_view field, const std::string& value) {
    auto& shown = values_[panel];
    const auto now = shown.find(field);
    if (IsNumber(FieldNamed(field))) {
        if (now == shown.end()) {
            pool_.Add(std::stoi(value));
        } else {
            // Uses the old text before it is overwritten below: going from "120" to "87" frees 120
            // and takes 87.
            pool_.Swap(std::stoi(now->second), std::stoi(value));
        }
    }
    if (now == shown.end()) {
        shown.emplace(std::string(field), value);
    } else {
        now->second = value;
    }
}

}  // namespace zorfr::soak
