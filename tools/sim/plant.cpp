/*
 * Keeps a panel's set values apart from the motions laid over them. Set routes a value either to a
 * motion or to a plain field. At copies the set values, overlays each motion's value for the given
 * time and then applies the alarm rules, so the rules see moved values and the stored ones stay as
 * they were set.
 */
#include "tools/sim/plant.h"

namespace zorfr::sim {

Plant::Plant(int number, std::uint32_t seed) : set_(DefaultPanel(number)), seed_(seed) {}

Refusal Plant::Set(std::string_view field, std::string_view value, Clock::time_point now) {
    if (const std::optional<Result<MotionForm>> motion = ParseMotion(value)) {
        return SetMotion(field, *motion, now);
    }
    if (Refusal refusal = SetField(set_, field, value)) {
        return refusal;
    }
    // A plain value ends the motion on that field, which At would otherwise lay over it. A refused
    // value has returned above and leaves the motion running.
    if (const std::optional<NumberField> number = FindNumberField(field)) {
        motions_.erase(number->index);
    }
    return std::nullopt;
}

Refusal Plant::SetMotion(std::string_view field, const Result<MotionForm>& form, Clock::time_point now) {
    const std::optional<NumberField> number = FindNumberField(field);
    if (!number) {
        return FieldName(field) ? std::string(field) + ": only fields that hold a number can move"
                                : "unknown field '" + std::string(field) + "'";
    }
    if (!form) {
        return std::string(field) + ": " + form.error();
    }
    // The whole span is checked before the motion is stored, because At writes its values without
    // a range check.
    const Range span = Span(*form);
    if (span.min < number->range.min || span.max > number->range.max) {
        return std::string(field) + ": it would move over " + std::to_string(span.min) + ".." +
               std::to_string(span.max) + ", outside " + std::to_string(number->range.min) + ".." +
               std::to_string(number->range.max);
    }
    // Salted with panel and field, so that two walks with one seed do not move in step.
    const auto salt = static_cast<std::uint32_t>(set_.number * 100 + static_cast<int>(number->index));
    motions_.insert_or_assign(number->index, Moving{*number, Motion(*form, now, seed_, salt)});
    return std::nullopt;
}

PanelState Plant::At(Clock::time_point now) {
    PanelState panel = set_;
    for (auto& [index, moving] : motions_) {
        NumberIn(panel, moving.field) = moving.motion.ValueAt(now);
    }
    ApplyAlarms(alarms_, panel);
    return panel;
}

}  // namespace zorfr::sim
