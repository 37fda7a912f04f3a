// Serves the panel line: frames incoming commands, asks the simulator, and sends the replies on their
// schedule while it keeps reading. Each panel's replies keep their own schedule; where two panels' replies
// meet on the line, the line decides what comes out (see Wire).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "tools/sim/command_framer.h"
#include "tools/sim/console.h"
#include "tools/sim/port.h"
#include "tools/sim/schedule.h"
#include "tools/sim/simulator.h"
#include "tools/sim/wire.h"

namespace zorfr::sim {

class LineLoop {
  public:
    using Clock = std::chrono::steady_clock;

    LineLoop(Port& port, Simulator& simulator, std::mutex& simulator_mutex, Console& console,
             const LineTiming& timing, const LineSettings& line);

    // Runs until stop() is true; gives the port's error if it fails.
    Refusal Run(const std::function<bool()>& stop);

  private:
    void Handle(const FramerEvent& event, Clock::time_point now);
    void Queue(int panel, const std::string& what, const Outgoing& reply, Clock::time_point now);
    bool SendDue(Clock::time_point now);
    void SendNoise();
    Clock::time_point NextWake(Clock::time_point now) const;

    Port& port_;
    Simulator& simulator_;
    std::mutex& simulator_mutex_;
    Console& console_;
    std::map<int, std::chrono::milliseconds> panel_delay_;
    Framer framer_;
    Wire wire_;
    std::optional<Clock::time_point> next_noise_;
};

}  // namespace zorfr::sim
