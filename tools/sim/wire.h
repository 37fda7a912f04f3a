// The line's one pair of wires, shared by every panel: when each byte of each reply goes out, and what the
// line's receiver reads where two panels drive the pair at once.
//
// Each panel's replies go out one after the other, in the order of its commands, each after its own delay;
// another panel's replies do not wait for them. Each character has its time on the wire (with --pace the
// time it is written; without, the time it would take at the line's speed, counted from when its reply
// starts). Where characters of two panels overlap, the receiver keeps the timing of the one that began
// first: it reads that character's bits where it samples them, each bit the AND of what both drivers put on
// the pair then (a driven space wins over a mark), and the character that began inside it is lost. A
// character already written when the other reply is scheduled stays as it went (without --pace a reply is
// written whole when it starts).
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/line_settings.h"
#include "tools/sim/schedule.h"

namespace zorfr::sim {

// Two panels' replies on the line at once.
struct Collision {
    std::string first;  // "03's late reply": the one on the wire first
    std::string second;
    int merged = 0;  // characters the receiver read while both drivers were on the pair
    int lost = 0;    // characters that began inside one of those, and that no receiver frames
};

// "collision: 03's late reply and 06's reply: 12 characters merged, 11 lost"
std::string DescribeCollision(const Collision& collision);

class Wire {
  public:
    using Clock = std::chrono::steady_clock;

    Wire(const LineTiming& timing, const LineSettings& line);

    // Puts the panel's reply to a command that came at `now` on the line. `what` names it in the trace
    // ("late reply"). Gives the collisions it makes with the other panels' replies.
    std::vector<Collision> Add(int panel, const std::string& what, const Outgoing& reply,
                               Clock::time_point now);

    struct Due {
        std::string bytes;                  // to write now, in the order the line carries them
        std::vector<std::string> finished;  // for the trace: each reply whose last byte is among them
    };
    Due Take(Clock::time_point now);

    // When the next byte is due; nothing when no reply is under way.
    std::optional<Clock::time_point> Next() const;

  private:
    struct Character {
        Clock::time_point on_wire;  // when its start bit begins
        Clock::time_point written;  // when it goes to the port
        char value;
        bool driven = true;  // false for an echo: the converter's, not a panel's driver
        bool lost = false;
    };

    struct Transmission {
        int panel;
        std::string name;  // "03's late reply"
        std::vector<Character> characters;
        std::size_t next = 0;  // the first not yet written
        std::string sent;      // what went out, for the trace
        bool collided = false;
    };

    std::optional<Collision> Collide(Transmission& early, Transmission& later) const;
    void Merge(std::vector<Character*>& kept, const std::vector<Character*>& other,
               const std::vector<char>& other_values, int& merged) const;
    std::optional<bool> LevelAt(const std::vector<Character*>& side, const std::vector<char>& values,
                                Clock::time_point t) const;

    LineTiming timing_;
    LineSettings line_;
    Clock::duration char_time_;
    // A panel's own driver: when it may start its next reply, and when its last character began.
    struct Driver {
        Clock::time_point free{};
        std::optional<Clock::time_point> last_on_wire;
    };

    std::vector<Transmission> transmissions_;
    std::map<int, Driver> drivers_;
};

}  // namespace zorfr::sim
