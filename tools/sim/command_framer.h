// The commands a panel understands, and the framer that cuts them out of the byte stream. Commands have
// no terminator: each is recognised by its shape and complete on its last byte.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tools/sim/panel_state.h"

namespace zorfr::sim {

enum class CommandKind {
    STATUS,        // 10 characters + CR LF
    VALUE,         // 3 digits + CR LF
    SIGNED_VALUE,  // sign and 3 digits + CR
    ANNUNCIATOR,
    SET_POINTS,
    START,
    STOP,
};

struct CommandShape {
    std::string_view body;  // what follows "#NN"; 'n' stands for any digit
    CommandKind kind;
    int PanelState::*value = nullptr;  // VALUE and SIGNED_VALUE
    int page = 0;                      // ANNUNCIATOR, from 0
};

extern const std::array<CommandShape, 17> COMMAND_SHAPES;

// A complete command.
struct Frame {
    std::string bytes;
    int panel;
    const CommandShape* shape;
};

// Bytes that made no command, with why.
struct Discard {
    std::string bytes;
    std::string_view reason;
};

using FramerEvent = std::variant<Frame, Discard>;

class Framer {
  public:
    using Clock = std::chrono::steady_clock;
    // A partial command older than this is dropped: the master has given up on it.
    static constexpr std::chrono::milliseconds GAP{200};

    std::optional<FramerEvent> Feed(char byte, Clock::time_point now);
    // Drops a partial command (or junk) once the line has been quiet for GAP.
    std::optional<FramerEvent> Expire(Clock::time_point now);
    // When Expire has something to do.
    std::optional<Clock::time_point> Deadline() const;

  private:
    std::optional<FramerEvent> FeedFrame(char byte);
    std::optional<FramerEvent> TakePending(std::string_view reason);
    bool InFrame() const { return pending_.starts_with('#'); }

    std::string pending_;  // a command being received, or junk when it does not start with '#'
    Clock::time_point last_byte_{};
};

}  // namespace zorfr::sim
