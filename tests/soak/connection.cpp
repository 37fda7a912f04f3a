/*
 * Ties one driver context to the simulator on the same line and keeps the record that both are
 * checked against. Start comes first: it opens the port, finds the panels and creates the model
 * that CheckPanels reads. Values go to the simulator through Control and into the model side by
 * side, so a later difference is reported as a mismatch.
 */
#include "tests/soak/connection.h"

#include <cstring>
#include <vector>

#include "host/records.h"
#include "tests/support/lines.h"

namespace zorfr::soak {
namespace {

constexpr uint8_t BUFFER_PATTERN = 0xA5;  // no field shows 0xA5A5 (-23131)

// Gives -1 for a key with no value in the answer, which keeps it apart from a counter at 0; text
// that is not a number makes stol throw.
long Number(const std::string& answer, const std::string& key) {
    const std::string value = test::AnswerField(answer, key);
    return value.empty() ? -1 : std::stol(value);
}

}  // namespace

Connection::Connection(std::string connection_name, const char* line_variable, const char* control_variable)
    : name(std::move(connection_name)), device(test::Env(line_variable)), sim(control_variable) {}

bool Connection::Control(const std::string& command, Figures& figures) {
    const Clock::time_point sent = Clock::now();
    const std::string answer = sim.Send(command);
    // Counts round trips by whole milliseconds, before the answer is looked at, so refused
    // commands are included.
    ++figures.round_trip[static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count())];
    if (answer == "OK") {
        return true;
    }
    figures.Mismatch(Check::CONTROL, "line " + name + ": '" + command + "' answered '" + answer + "'");
    return false;
}

SimStats Connection::Stats() {
    const std::string a = sim.Send("stats");
    return {Number(a, "commands"), Number(a, "replies"), Number(a, "starts"),
            Number(a, "stops"),    Number(a, "ignored"), Number(a, "faults")};
}

bool Connection::Start(int reply_ticks, ValuePool& pool, Rng& rng, Figures& figures) {
    // The port is not opened when the simulator is not ready, and probe and model stay null after
    // this failure.
    if (!sim.ready() || host.Open(device, reply_ticks, test::PANEL_LINE) != test::OK) {
        std::fprintf(stderr, "line %s: no simulator on its control line, or %s does not open\n", name.c_str(),
                     device.c_str());
        return false;
    }
    probe = std::make_unique<test::LineProbe>(device);
    std::vector<int> panels;
    for (int panel = 1; panel <= LAST_PANEL; ++panel) {
        if (sim.Send("state " + std::to_string(panel)).starts_with("OK")) {
            panels.push_back(panel);
        } else if (unplayed == 0) {
            // Keeps only the first number refused: with panels 1, 2 and 4 played, this is 3.
            unplayed = panel;
        }
    }
    model = std::make_unique<PanelModel>(panels, pool);
    // A run needs both a panel to talk to and a number that nobody plays.
    bool ok = !panels.empty() && unplayed != 0;
    for (const int panel : panels) {
        // Control stands before ok so that the command is still sent after an earlier one has
        // failed.
        ok = Control("clear " + std::to_string(panel), figures) && ok;
        for (const FieldKind& field : Fields()) {
            const std::string value = field.name == "mode" ? "R" : model->Draw(panel, field, rng);
            model->Put(panel, field.name, value);
            ok = Control("set " + std::to_string(panel) + " " + std::string(field.name) + " " + value,
                         figures) &&
                 ok;
        }
    }
    stats = Stats();
    return ok;
}

void Connection::CheckPanels(Figures& figures) {
    for (const int panel : model->panels()) {
        const std::string answer = sim.Send("state " + std::to_string(panel));
        for (const FieldKind& field : Fields()) {
            const std::string shown = test::AnswerField(answer, std::string(field.name));
            const std::string& kept = model->Get(panel, field.name);
            // The comparison is on text, so 07 and 7 would count as different.
            if (shown != kept) {
                figures.Mismatch(Check::STATE, "line " + name + " panel " + std::to_string(panel) + " " +
                                                   std::string(field.name) + " is " + shown + ", expected " +
                                                   kept);
            }
        }
    }
}

test::GateValue& Connection::Buffer(const std::string& address) {
    auto [at, added] = buffers_.try_emplace(address);
    // The pattern goes in only when the address is new; later calls return the buffer as it was
    // left. References stay valid while other addresses are added, as a map does not move its
    // elements.
    if (added) {
        std::memset(at->second.bytes, BUFFER_PATTERN, sizeof at->second.bytes);
    }
    return at->second;
}

test::GateValue& Connection::Expected(const std::string& address) {
    auto [at, added] = expected_.try_emplace(address);
    // Filled like Buffer's, so a gate that nothing has written compares equal on both sides.
    if (added) {
        std::memset(at->second.bytes, BUFFER_PATTERN, sizeof at->second.bytes);
    }
    return at->second;
}

}  // namespace zorfr::soak
