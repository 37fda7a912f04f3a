#include "tools/sim/simulator.h"

#include "tools/sim/fields.h"
#include "tools/sim/replies.h"

namespace zorfr::sim {

Simulator::Simulator(const std::vector<int>& panels) {
    for (const int panel : panels) {
        panels_.emplace(panel, DefaultPanel(panel));
        faults_.emplace(panel, FaultQueue{});
    }
}

std::vector<int> Simulator::Panels() const {
    std::vector<int> numbers;
    for (const auto& [number, state] : panels_) {
        numbers.push_back(number);
    }
    return numbers;
}

const PanelState* Simulator::Panel(int panel) const {
    const auto found = panels_.find(panel);
    return found == panels_.end() ? nullptr : &found->second;
}

Reaction Simulator::OnFrame(const Frame& frame) {
    ++stats_.commands;
    last_[static_cast<std::size_t>(frame.panel)] = frame.bytes;
    const auto found = panels_.find(frame.panel);
    if (found == panels_.end()) {
        ++stats_.ignored;
        return {std::nullopt, "not played"};
    }
    const bool start_stop = frame.shape->kind == CommandKind::START || frame.shape->kind == CommandKind::STOP;
    const std::optional<Fault> fault = NextFault(frame.panel, start_stop);
    if (fault && fault->kind == FaultKind::SILENT) {
        return {std::nullopt, "fault silent"};
    }
    const Answer answer = Respond(found->second, frame, fault && fault->kind == FaultKind::REFUSE);
    stats_.starts += answer.effect == Effect::STARTED ? 1 : 0;
    stats_.stops += answer.effect == Effect::STOPPED ? 1 : 0;
    Reaction reaction{fault ? Distort(*fault, answer.reply) : Outgoing{answer.reply}, ""};
    if (fault) {
        reaction.note = "fault " + DescribeFault(*fault);
    }
    stats_.replies += reaction.reply && !reaction.reply->bytes.empty() ? 1 : 0;
    return reaction;
}

std::optional<Fault> Simulator::NextFault(int panel, bool start_stop) {
    std::optional<Fault> fault = faults_[panel].Take(start_stop);
    if (!fault && random_) {
        fault = random_->Draw(start_stop);
    }
    stats_.faults += fault ? 1 : 0;
    return fault;
}

Refusal Simulator::Unplayed(int panel) const {
    if (Plays(panel)) {
        return std::nullopt;
    }
    return "panel " + std::to_string(panel) + " is not played";
}

Refusal Simulator::Set(int panel, std::string_view field, std::string_view value) {
    if (Refusal refusal = Unplayed(panel)) {
        return refusal;
    }
    return SetField(panels_[panel], field, value);
}

Refusal Simulator::AddFault(int panel, const Fault& fault) {
    if (Refusal refusal = Unplayed(panel)) {
        return refusal;
    }
    faults_[panel].Add(fault);
    return std::nullopt;
}

Refusal Simulator::ClearFaults(int panel) {
    if (Refusal refusal = Unplayed(panel)) {
        return refusal;
    }
    faults_[panel].Clear();
    return std::nullopt;
}

}  // namespace zorfr::sim
