/*
 * Each check builds one of the driver's read commands, runs it through the simulator's framer and
 * frame handler, and decodes the reply with the driver's own decoder. Where values are compared,
 * the expected ones come from a copy of the panel state taken before the exchange. A reply that
 * carries a fault note ends that gate's check early, while any broken property aborts through
 * Check.
 */
#include "tests/support/fuzz/sim_check.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gates/parse.h"
#include "panel/commands.h"
#include "panel/decode.h"
#include "tests/support/fuzz/check.h"
#include "tools/sim/fields.h"

namespace zorfr::fuzz {
namespace {

using sim::PanelState;
using sim::Simulator;

// The gates with one number each, by the name the simulator's fields also answer to.
struct NumberGate {
    char type;
    int index;
    // Must be a name FindNumberField knows, because CheckNumber dereferences the lookup's result
    // directly.
    const char* field;
};
// I2 to I5 are missing here because CheckStatusLetters reads them together.
constexpr NumberGate NUMBER_GATES[] = {
    {'I', 1, "I1"}, {'I', 6, "I6"}, {'P', 1, "P1"}, {'P', 2, "P2"}, {'P', 3, "P3"},
    {'P', 4, "P4"}, {'T', 1, "T1"}, {'T', 2, "T2"}, {'T', 3, "T3"}, {'T', 4, "T4"},
};

void CheckNumber(Simulator& simulator, int panel, const NumberGate& gate) {
    Command command{};
    Check(BuildReadCommand({panel, gate.type, gate.index, GATE_ATTRIBUTE_1, GATE_ATTRIBUTE_2}, &command));
    const std::optional<PanelState> state = simulator.Panel(panel);
    const std::optional<std::string> reply = Exchange(simulator, command);
    if (!reply) {
        return;
    }
    int16_t value = 0;
    Check(DecodeSingleReply(gate.type, gate.index, reply->data(), reply->size(), &value));
    // The snapshot is const, so NumberIn is given a modifiable copy.
    PanelState copy = *state;
    Check(value == sim::NumberIn(copy, *sim::FindNumberField(gate.field)));
}

// One reply to the I2 command has to decode for each index from 2 to 5. Only the decoding is
// checked, not the values.
void CheckStatusLetters(Simulator& simulator, int panel) {
    Command command{};
    Check(BuildReadCommand({panel, 'I', 2, GATE_ATTRIBUTE_1, GATE_ATTRIBUTE_2}, &command));
    if (const std::optional<std::string> reply = Exchange(simulator, command)) {
        for (int index = 2; index <= 5; ++index) {
            int16_t value = 0;
            Check(DecodeSingleReply('I', index, reply->data(), reply->size(), &value));
        }
    }
}

// Pages count from 0 but the gates from 1, so page 3 is read as A4.
void CheckPage(Simulator& simulator, int panel, int page) {
    Command command{};
    Check(BuildReadCommand({panel, 'A', page + 1, GATE_ATTRIBUTE_1, GATE_ATTRIBUTE_2}, &command));
    const std::optional<PanelState> state = simulator.Panel(panel);
    const std::optional<std::string> reply = Exchange(simulator, command);
    if (!reply) {
        return;
    }
    int16_t mask = 0;
    Check(DecodeSingleReply('A', page + 1, reply->data(), reply->size(), &mask));
    // On the last page only the first two bits are compared.
    const int positions = page == 3 ? 2 : sim::ANNUNCIATOR_POSITIONS;
    for (int k = 0; k < positions; ++k) {
        const bool active = state->annunciators[static_cast<size_t>(page)][static_cast<size_t>(k)];
        // The mask is active low: with position 0 active and position 1 inactive, the two lowest
        // bits must read 10.
        Check(((mask >> k) & 1) == (active ? 0 : 1));
    }
}

void CheckSetpoints(Simulator& simulator, int panel) {
    const Command command = BuildSetpointCommand(panel);
    const std::optional<PanelState> state = simulator.Panel(panel);
    const std::optional<std::string> reply = Exchange(simulator, command);
    if (!reply) {
        return;
    }
    constexpr int16_t UNSET = INT16_MIN;
    int16_t values[SETPOINT_COUNT];
    // A setpoint the decoder leaves out keeps this filler and so fails the comparison, unless the
    // panel holds that very value.
    std::fill(std::begin(values), std::end(values), UNSET);
    DecodeSetpointScreen(reply->data(), reply->size(), values);
    for (size_t k = 0; k < SETPOINT_COUNT; ++k) {
        Check(values[k] == state->setpoints[k]);
    }
}

}  // namespace

// The framer cuts the command out of the bytes as it does on the line.
sim::Frame FrameOf(const Command& command) {
    sim::Framer framer;
    // All bytes share one time, so the framer sees no gap inside the command.
    const auto now = sim::Framer::Clock::now();
    for (uint32_t i = 0; i < command.length; ++i) {
        if (std::optional<sim::FramerEvent> event = framer.Feed(command.bytes[i], now)) {
            // The first event must be a complete frame and must come on the last byte; an earlier
            // one, or another kind of event, aborts.
            Check(i + 1 == command.length && std::holds_alternative<sim::Frame>(*event));
            return std::get<sim::Frame>(*event);
        }
    }
    Check(false);
    return {};
}

// The reply, when no fault was injected into it; nothing otherwise. Faulty replies stay bounded.
std::optional<std::string> Exchange(Simulator& simulator, const Command& command) {
    const sim::Reaction reaction = simulator.OnFrame(FrameOf(command));
    if (!reaction.note.empty()) {
        Check(!reaction.reply || reaction.reply->bytes.size() <= MOST_REPLY_BYTES);
        return std::nullopt;
    }
    // Without a note a reply is mandatory, and its length must be exactly what the driver would
    // wait for.
    Check(reaction.reply.has_value() && reaction.reply->bytes.size() == command.reply_length);
    return reaction.reply->bytes;
}

void CheckEveryGate(Simulator& simulator) {
    std::vector<int> panels = simulator.Panels();
    if (panels.size() > 4) {
        // Of seven panels, indexes 2 to 4 go and 0, 1, 5 and 6 stay. With fewer than four the two
        // iterators would cross, hence the size test.
        panels.erase(panels.begin() + 2, panels.end() - 2);
    }
    for (const int panel : panels) {
        for (const NumberGate& gate : NUMBER_GATES) {
            CheckNumber(simulator, panel, gate);
        }
        CheckStatusLetters(simulator, panel);
        for (int page = 0; page < sim::ANNUNCIATOR_PAGES; ++page) {
            CheckPage(simulator, panel, page);
        }
        CheckSetpoints(simulator, panel);
    }
    for (const sim::Noise& noise : simulator.TakeNoise()) {
        Check(simulator.Plays(noise.panel) && !noise.bytes.empty() && noise.bytes.size() <= MOST_REPLY_BYTES);
    }
}

}  // namespace zorfr::fuzz
