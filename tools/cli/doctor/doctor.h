// doctor: what is wrong with this line, step by step: the port, the quiet line, echo, the panel's answer,
// the port's line errors; each finding with what to do, and a verdict.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/cli/doctor/port_names.h"

namespace zorfr::cli::doctor {

struct DoctorFinding;

struct DoctorSettings {
    PortSettings port;
    int panel = 1;
    uint32_t timeout_ms = 1000;  // the reply timeout the driver would use
    uint32_t horizon_ms = 2000;  // how long a late reply is waited for, at least
    uint32_t quiet_ms = 500;     // how long the line is listened to before anything is sent
    int rounds = 10;             // commands sent to the panel: enough to tell a fault that comes and goes
    const std::atomic<bool>* stop = nullptr;
    // Told what is under way ("asking panel 05: 4 of 10"), and each finding as its step ends.
    std::function<void(const std::string& doing)> on_progress = {};
    std::function<void(const DoctorFinding& finding)> on_finding = {};
};

enum class Step { PORT, QUIET_LINE, ECHO, ANSWER, LINE_ERRORS };

struct DoctorFinding {
    Step step;
    bool problem;
    std::string what;  // "panel 05 answered 3 of 3 times, after 12-15 ms"
    std::string todo;  // empty when there is nothing to do
};

struct DoctorReport {
    std::vector<DoctorFinding> findings;  // in the order of the steps
    bool interrupted = false;

    bool healthy() const;
    int ExitStatus() const;  // 0 healthy, 2 otherwise
};

std::string_view StepName(Step step);  // port, quiet line, echo, answer, line errors

// Opens the port with `open` and examines the line; a port that does not open ends the examination there.
DoctorReport RunDoctor(const DoctorSettings& settings, const PortOpener& open);

// The open's failure in plain words.
DoctorFinding PortFinding(const PortSettings& settings, const OpenFailure& failure);

}  // namespace zorfr::cli::doctor
