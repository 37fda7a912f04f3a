// Serves the panel line: frames incoming commands, asks the simulator, and sends the replies on their
// schedule while it keeps reading. Replies go out one after the other, as from one panel at a time.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "tools/sim/commands.h"
#include "tools/sim/console.h"
#include "tools/sim/port.h"
#include "tools/sim/schedule.h"
#include "tools/sim/simulator.h"

namespace zorfr::sim {

class LineLoop {
  public:
    using Clock = std::chrono::steady_clock;

    LineLoop(Port& port, Simulator& simulator, std::mutex& simulator_mutex, Console& console,
             const LineTiming& timing);

    // Runs until stop() is true; gives the port's error if it fails.
    Refusal Run(const std::function<bool()>& stop);

  private:
    struct Pending {
        Clock::time_point start;
        std::vector<Chunk> chunks;
        std::size_t next = 0;
        std::string bytes;  // the whole reply, for the trace
    };

    void Handle(const FramerEvent& event, Clock::time_point now);
    void Queue(Outgoing reply, Clock::time_point now);
    bool SendDue(Clock::time_point now);
    void SendNoise();
    Clock::time_point NextWake(Clock::time_point now) const;

    Port& port_;
    Simulator& simulator_;
    std::mutex& simulator_mutex_;
    Console& console_;
    LineTiming timing_;
    Framer framer_;
    std::deque<Pending> queue_;
    Clock::time_point line_free_{};
    std::optional<Clock::time_point> next_noise_;
};

}  // namespace zorfr::sim
