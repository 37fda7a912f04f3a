/*
 * Turns each complete command into a reaction and keeps plants, faults, noise and counters in
 * step. With a recording set, the recording alone answers. Otherwise the panel's next fault is
 * taken, its noise brought in line with its queue, its plant read at the present time, and the
 * answer worked out and, under a fault, distorted. The methods that change a panel refuse one that
 * is not played before they touch its maps.
 */
#include "tools/sim/simulator.h"

#include "tools/sim/replies.h"

namespace zorfr::sim {

Simulator::Simulator(const std::vector<int>& panels, std::uint32_t seed,
                     std::function<Clock::time_point()> clock)
    : clock_(std::move(clock)), seed_(seed) {
    // Both maps get the same keys, and TakeNoise relies on that when it walks faults_ to find the
    // babbling panels. A number given twice keeps its first plant.
    for (const int panel : panels) {
        panels_.emplace(panel, Plant(panel, seed));
        faults_.emplace(panel, FaultQueue{});
    }
}

std::vector<int> Simulator::Panels() const {
    std::vector<int> numbers;
    for (const auto& [number, plant] : panels_) {
        numbers.push_back(number);
    }
    return numbers;
}

std::optional<PanelState> Simulator::Panel(int panel) {
    const auto found = panels_.find(panel);
    if (found == panels_.end()) {
        return std::nullopt;
    }
    return found->second.At(clock_());
}

Reaction Simulator::OnFrame(const Frame& frame) {
    ++stats_.commands;
    // Stored before any check, so that LastCommand also works for panels not played. The panel
    // number must lie within 0 to LAST_PANEL, as it indexes the array directly.
    last_[static_cast<std::size_t>(frame.panel)] = frame.bytes;
    if (replay_) {
        Replay::Answer answer = replay_->OnFrame(frame);
        // An answer whose reply is present but empty counts neither as a reply nor as ignored.
        stats_.replies += answer.reply && !answer.reply->bytes.empty() ? 1 : 0;
        stats_.ignored += answer.reply ? 0 : 1;
        return {std::move(answer.reply), answer.note, "recorded reply"};
    }
    const auto found = panels_.find(frame.panel);
    if (found == panels_.end()) {
        ++stats_.ignored;
        return {std::nullopt, "not played", ""};
    }
    const Clock::time_point now = clock_();
    const bool start_stop = frame.shape->kind == CommandKind::START || frame.shape->kind == CommandKind::STOP;
    const std::optional<Fault> fault = NextFault(frame.panel, start_stop);
    // Comes after NextFault, so that the noise follows the queue as taking the fault left it.
    FollowBabble(frame.panel, now);
    if (fault && Has(*fault, FaultKind::SILENT)) {
        // Not heard, so not obeyed either; only an echo (the converter's) may come back.
        return {Distort(*fault, "", {frame.bytes, line_}).reply, "fault " + DescribeFault(*fault), "echo"};
    }
    // Respond works on this copy; the plant learns of a new compressor state only when the answer
    // reports an effect.
    PanelState panel = found->second.At(now);
    const Answer answer = Respond(panel, frame, fault && Has(*fault, FaultKind::REFUSE));
    if (answer.effect != Effect::NONE) {
        found->second.SetCompressorState(panel.state);
    }
    stats_.starts += answer.effect == Effect::STARTED ? 1 : 0;
    stats_.stops += answer.effect == Effect::STOPPED ? 1 : 0;
    Reaction reaction{Outgoing{answer.reply}, "", "reply"};
    if (fault) {
        Distorted distorted = Distort(*fault, answer.reply, {frame.bytes, line_});
        reaction = {std::move(distorted.reply), "fault " + DescribeFault(*fault), KindsOf(*fault) + " reply"};
        reaction.note += distorted.detail.empty() ? "" : " (" + distorted.detail + ")";
    }
    // Counted after the distortion, so a reply that a fault emptied is not counted as sent.
    stats_.replies += reaction.reply && !reaction.reply->bytes.empty() ? 1 : 0;
    return reaction;
}

std::optional<Fault> Simulator::NextFault(int panel, bool start_stop) {
    // A queued fault goes first; the random source is drawn from only when the queue gives none.
    std::optional<Fault> fault = faults_[panel].Take(start_stop);
    if (!fault && random_) {
        fault = random_->Draw(start_stop);
    }
    stats_.faults += fault ? 1 : 0;
    return fault;
}

void Simulator::FollowBabble(int panel, Clock::time_point now) {
    const Fault* current = faults_[panel].Current();
    if (current == nullptr || current->kind != FaultKind::BABBLE) {
        babbling_.erase(panel);
        return;
    }
    const auto found = babbling_.find(panel);
    // A generator with an unchanged rate is kept, so its timing runs on. A new rate replaces it,
    // starting now; seed 1 and panel 3 give it seed 103.
    if (found == babbling_.end() || found->second.rate() != current->arg) {
        // Seeded with the panel too, so that two babbling panels do not send the same noise.
        babbling_.insert_or_assign(
            panel, Babble(current->arg, now, seed_ * 100 + static_cast<std::uint32_t>(panel)));
    }
}

std::vector<Noise> Simulator::TakeNoise() {
    const Clock::time_point now = clock_();
    std::vector<Noise> noise;
    // FollowBabble looks faults_ up by a key that exists, so it inserts nothing into the map being
    // walked.
    for (const auto& [panel, queue] : faults_) {
        FollowBabble(panel, now);
    }
    for (auto& [panel, babble] : babbling_) {
        std::string bytes = babble.Due(now);
        if (!bytes.empty()) {
            noise.push_back({panel, std::move(bytes)});
        }
    }
    return noise;
}

std::optional<Simulator::Clock::time_point> Simulator::NextNoise() const {
    std::optional<Clock::time_point> next;
    // Reads the generators as FollowBabble last left them; it does not look at the queues itself.
    for (const auto& [panel, babble] : babbling_) {
        next = next ? std::min(*next, babble.Next()) : babble.Next();
    }
    return next;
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
    return panels_.at(panel).Set(field, value, clock_());
}

Refusal Simulator::AddAlarm(const AlarmRule& rule) {
    if (Refusal refusal = Unplayed(rule.panel)) {
        return refusal;
    }
    panels_.at(rule.panel).AddAlarm(rule);
    return std::nullopt;
}

Refusal Simulator::AddFault(int panel, const Fault& fault) {
    if (Refusal refusal = Unplayed(panel)) {
        return refusal;
    }
    if (Refusal refusal = faults_[panel].Add(fault)) {
        return "panel " + std::to_string(panel) + ": " + *refusal;
    }
    // Starts the noise at once, so that NextNoise can report it without waiting for a command.
    FollowBabble(panel, clock_());
    return std::nullopt;
}

Refusal Simulator::ClearFaults(int panel) {
    if (Refusal refusal = Unplayed(panel)) {
        return refusal;
    }
    faults_[panel].Clear();
    // Without this NextNoise would go on reporting the panel until the next FollowBabble. Random
    // faults stay enabled.
    babbling_.erase(panel);
    return std::nullopt;
}

}  // namespace zorfr::sim
