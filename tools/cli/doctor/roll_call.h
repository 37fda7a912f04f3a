// scan's first pass, on the tool's own port: one command and one reply timeout per panel number, which is
// what the line can do, where the driver would make four tries of each silent number. It only says which
// numbers are worth asking through the driver: whatever came back to a number's command, and, when what
// came was not one clean reply, the numbers asked just before it (the late reply of one of them).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tools/cli/doctor/port_names.h"

namespace zorfr::cli::doctor {

struct RollCallSettings {
    PortSettings port;
    int from = 1;
    int to = 99;
    uint32_t timeout_ms = 150;
    // How many numbers back a reply may belong to when it is not one clean reply of the number asked:
    // as many as the driver's tries would wait for.
    int reach = 4;
    const std::atomic<bool>* stop = nullptr;
};

struct RollCall {
    std::optional<OpenFailure> failure;  // the port did not open: nothing was asked
    std::vector<int> heard;              // the numbers to ask through the driver, in order
    int asked = 0;                       // numbers asked, from `from` on
    bool interrupted = false;
};

// Called before each number is asked, with how many were asked and how many are to be asked again.
using RollCallProgress = std::function<void(int panel, int asked, int heard)>;

RollCall CallTheRoll(const RollCallSettings& settings, const PortOpener& open,
                     const RollCallProgress& progress = {});

}  // namespace zorfr::cli::doctor
