/*
 * Turns a parsed command line into a simulator ready to run. The steps go in a fixed order: the
 * line, value files, --set values, alarms, faults, then the replay and random faults. The first
 * step that is refused ends the build with a message naming the option or file at fault, and the
 * half-built simulator is discarded with its owner.
 */
#include "tools/sim/setup.h"

#include <fstream>
#include <sstream>

namespace zorfr::sim {
namespace {

Result<std::vector<Assignment>> ReadValuesFile(const std::string& path) {
    // Binary mode hands the parser the file's bytes as they are, with no line-end translation on
    // Windows.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Failure{"--values: cannot read " + path};
    }
    std::ostringstream text;
    text << file.rdbuf();
    Result<std::vector<Assignment>> assignments = ParseValuesText(text.str());
    if (!assignments) {
        return Failure{path + ": " + assignments.error()};
    }
    return assignments;
}

Refusal Apply(Simulator& simulator, const std::vector<Assignment>& assignments, const std::string& origin) {
    for (const Assignment& a : assignments) {
        if (Refusal refusal = simulator.Set(a.panel, a.field, a.value)) {
            return origin + (a.line > 0 ? " line " + std::to_string(a.line) : "") + ": " + *refusal;
        }
    }
    return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<Simulator>> BuildSimulator(const Config& config,
                                                  std::function<Simulator::Clock::time_point()> clock) {
    auto simulator = std::make_unique<Simulator>(config.panels, config.seed, std::move(clock));
    simulator->SetLine(config.line);
    for (const std::string& path : config.value_files) {
        const Result<std::vector<Assignment>> assignments = ReadValuesFile(path);
        if (!assignments) {
            return Failure{assignments.error()};
        }
        if (Refusal refusal = Apply(*simulator, *assignments, path)) {
            return Failure{*refusal};
        }
    }
    // Applied after all the files, so a --set value reaches the simulator later than a file's
    // value for the same field.
    if (Refusal refusal = Apply(*simulator, config.assignments, "--set")) {
        return Failure{*refusal};
    }
    for (const AlarmRule& rule : config.alarms) {
        if (Refusal refusal = simulator->AddAlarm(rule)) {
            return Failure{"--alarm: " + *refusal};
        }
    }
    for (const FaultOrder& order : config.faults) {
        if (Refusal refusal = simulator->AddFault(order.panel, order.fault)) {
            return Failure{"--fault: " + *refusal};
        }
    }
    if (!config.replay.empty()) {
        const Result<capture::Capture> recording = capture::ReadCapture(config.replay);
        if (!recording) {
            return Failure{"--replay: " + recording.error()};
        }
        Result<Replay> replay = Replay::FromCapture(*recording, config.loop);
        if (!replay) {
            // Passed on without a prefix, because FromCapture's own message already begins with
            // --replay.
            return Failure{replay.error()};
        }
        simulator->SetReplay(std::move(*replay));
    }
    // Tests whether a rate was given, not its size, so a rate of 0 still makes the call. The seed
    // is the one the simulator was built with.
    if (config.random_rate) {
        simulator->EnableRandomFaults(*config.random_rate, config.seed,
                                      config.random_late.value_or(LateRange{}));
    }
    return simulator;
}

}  // namespace zorfr::sim
