// Frames a complete command the way the line does, for tests that start from a command's bytes.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "tools/sim/command_framer.h"

namespace zorfr::sim {

inline Frame FrameOf(std::string_view bytes) {
    Framer framer;
    std::optional<FramerEvent> event;
    for (const char c : bytes) {
        event = framer.Feed(c, Framer::Clock::time_point{});
    }
    if (!event || !std::holds_alternative<Frame>(*event)) {
        ADD_FAILURE() << "not a command: " << bytes;
        return Frame{std::string(bytes), 0, &COMMAND_SHAPES[0]};
    }
    return std::get<Frame>(*event);
}

}  // namespace zorfr::sim
