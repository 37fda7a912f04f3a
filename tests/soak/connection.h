// One of the soak's two connections: a driver context on its line, the simulator behind it with its
// control line, a probe on the line, the soak's record of the panels and the host's gate buffers.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "tests/soak/figures.h"
#include "tests/soak/panel_model.h"
#include "tests/soak/rng.h"
#include "tests/support/driver_host.h"
#include "tests/support/line_probe.h"
#include "tests/support/sim_control.h"

namespace zorfr::soak {

using Clock = std::chrono::steady_clock;

// The simulator's counters.
struct SimStats {
    long commands = 0, replies = 0, starts = 0, stops = 0, ignored = 0, faults = 0;
};

struct Connection {
    Connection(std::string name, const char* line_variable, const char* control_variable);

    // Opens the driver's port, finds the panels the simulator plays and gives every field a value.
    bool Start(int reply_ticks, ValuePool& pool, Rng& rng, Figures& figures);
    // Sends a control command that must be answered OK; its round trip goes into the figures.
    bool Control(const std::string& command, Figures& figures);
    SimStats Stats();
    // Compares every field of every panel with the simulator's own report.
    void CheckPanels(Figures& figures);
    // The host's value buffer of a gate, and what it must hold; both start as the same pattern.
    test::GateValue& Buffer(const std::string& address);
    test::GateValue& Expected(const std::string& address);

    std::string name;
    std::string device;
    test::SimControl sim;
    test::DriverHost host;
    std::unique_ptr<test::LineProbe> probe;
    std::unique_ptr<PanelModel> model;
    int unplayed = 0;  // a panel number the simulator does not play
    SimStats stats;    // as last read
    // A late reply still on its way after its request gave up: its length and when it is due at the latest.
    int late_bytes = 0;
    Clock::time_point late_due;

  private:
    std::map<std::string, test::GateValue> buffers_;
    std::map<std::string, test::GateValue> expected_;
};

}  // namespace zorfr::soak
