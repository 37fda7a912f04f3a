// zorfr-sim: plays compressor control panels on a serial line, for testing and demonstrating the driver
// without a compressor.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/common/exit_status.h"
#include "tools/sim/console.h"
#include "tools/sim/control_loop.h"
#include "tools/sim/line_loop.h"
#include "tools/sim/options.h"
#include "tools/sim/port.h"
#include "tools/sim/runtime.h"
#include "tools/sim/setup.h"
#include "tools/sim/tap.h"
#include "tools/sim/wine_link.h"

namespace zorfr::sim {
namespace {

constexpr int EXIT_PORT_FAILED = 1;
constexpr int EXIT_BAD_OPTION = tools::EXIT_USAGE;

// One of a tap's ptys, and its Wine COM link.
struct TapSide {
    // Members are destroyed last to first, so the link goes before the pty it points to.
    std::unique_ptr<Port> port;
    std::string path;
    std::unique_ptr<WineComLink> link;
};

// Owns what was opened for the whole run; the line loop, the tap port and the control thread only
// borrow it. `link` is null without --wine-com, `control` is null without --control, and `tap` is
// empty without --tap.
struct Ports {
    std::unique_ptr<Port> line;
    std::string line_name;  // the port, or the pty's path
    std::unique_ptr<WineComLink> link;
    std::unique_ptr<Port> control;
    std::vector<TapSide> tap;  // host side (or merged) first
};

// When the link cannot be made, returning destroys `side` and with it the pty just opened.
Result<TapSide> OpenTapSide(const LineSettings& line, std::optional<int> com) {
    Result<PtyLine> pty = OpenPtyLine(line);
    if (!pty) {
        return Failure{"--tap: " + pty.error()};
    }
    TapSide side{std::move(pty->port), pty->path, nullptr};
    if (com) {
        Result<std::unique_ptr<WineComLink>> link = WineComLink::Make(*com, pty->path);
        if (!link) {
            return Failure{"--tap-com: " + link.error()};
        }
        side.link = std::move(*link);
    }
    return side;
}

// Split opens two ptys and merged one, so --tap-com 5 gives COM5 and, when split, COM6. The host
// side has to go in first: Serve and ReadyLine tell the sides apart by position alone.
Refusal OpenTap(const Config& config, Ports& ports) {
    const int sides = config.tap == TapMode::SPLIT ? 2 : config.tap == TapMode::MERGED ? 1 : 0;
    for (int i = 0; i < sides; ++i) {
        const std::optional<int> com = config.tap_com ? std::optional<int>(*config.tap_com + i) : std::nullopt;
        Result<TapSide> side = OpenTapSide(config.line, com);
        if (!side) {
            return side.error();
        }
        ports.tap.push_back(std::move(*side));
    }
    return std::nullopt;
}

// Relies on ParseOptions having refused both --port with --pty and neither of them, so one test is
// enough to choose.
Result<Ports> OpenLine(const Config& config) {
    if (!config.pty) {
        Result<std::unique_ptr<Port>> line = OpenSerialPort(config.port, config.line);
        if (!line) {
            return Failure{line.error()};
        }
        return Ports{std::move(*line), config.port, nullptr, nullptr, {}};
    }
    Result<PtyLine> pty = OpenPtyLine(config.line);
    if (!pty) {
        return Failure{pty.error()};
    }
    Ports ports{std::move(pty->port), pty->path, nullptr, nullptr, {}};
    if (config.wine_com) {
        Result<std::unique_ptr<WineComLink>> link = WineComLink::Make(*config.wine_com, pty->path);
        if (!link) {
            return Failure{link.error()};
        }
        ports.link = std::move(*link);
    }
    return ports;
}

// Opens the line, then the taps, then the control port. The first failure ends it, and destroying
// `ports` gives up whatever was opened before.
Result<Ports> OpenPorts(const Config& config) {
    Result<Ports> opened = OpenLine(config);
    if (!opened) {
        return opened;
    }
    Ports ports = std::move(*opened);
    if (Refusal refusal = OpenTap(config, ports)) {
        return Failure{*refusal};
    }
    if (config.control.empty()) {
        return ports;
    }
    // The control port only carries text; parity would only get in the way.
    Result<std::unique_ptr<Port>> control =
        config.control == "-" ? OpenStandardInput()
                              : OpenSerialPort(config.control, {config.line.baud, 8, 'N', 1});
    if (!control) {
        return Failure{control.error()};
    }
    ports.control = std::move(*control);
    return ports;
}

// Written whole under another name first, so a reader never sees half of it.
Refusal WritePidFile(const std::string& path) {
    const std::string temporary = path + ".tmp";
    // The stream is a temporary, destroyed at the end of this statement, so its text is flushed
    // and the file closed before the rename.
    std::ofstream(temporary) << ProcessId() << "\n";
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        return "cannot write pid file " + path + ": " + error.message();
    }
    return std::nullopt;
}

// Gives, for example, "ready on COM3, panels 1-3 (9600 8E1, paced)"; links, the control port and
// taps are added when present.
std::string ReadyLine(const Config& config, const Ports& ports) {
    std::string line = "ready on " + ports.line_name;
    line += ports.link ? " (" + ports.link->Describe() + ")" : "";
    line += ", panels " + FormatPanelList(config.panels) + " (" + std::to_string(config.line.baud) + " " +
            FormatName(config.line);
    line += config.pace ? ", paced" : "";
    line += config.control.empty() ? "" : ", control " + config.control;
    line += ")";
    const std::vector<std::string> names = config.tap == TapMode::SPLIT
                                               ? std::vector<std::string>{"host side", "panel side"}
                                               : std::vector<std::string>{"merged"};
    for (std::size_t i = 0; i < ports.tap.size(); ++i) {
        const TapSide& side = ports.tap[i];
        line += "; tap " + names[i] + " " + side.path + (side.link ? " (" + side.link->Describe() + ")" : "");
    }
    return line;
}

// The thread keeps references to everything but `stop`, which it copies, and that copy still
// refers to Serve's flag. Serve must therefore join it before returning.
std::thread StartControl(const Config& config, Port& port, Simulator& simulator, std::mutex& mutex,
                         Console& console, const std::function<bool()>& stop) {
    return std::thread([&config, &port, &simulator, &mutex, &console, stop] {
        const bool on_stdio = config.control == "-";
        // On standard input, replies go through the console, as the ready line and the trace do;
        // on a port of its own, each reply ends in CR LF.
        const auto answer = [&](const std::string& reply) {
            if (on_stdio) {
                console.Line(reply);
            } else {
                port.Write(reply + "\r\n");
            }
        };
        const Refusal closed = RunControl(port, answer, simulator, mutex, console, stop);
        // The end of standard input is how a script says it is done; the line keeps being served.
        if (closed && !on_stdio) {
            console.Error("control " + config.control + ": " + *closed);
        }
    });
}

int Serve(const Config& config, Simulator& simulator, Ports& ports, Console& console) {
    if (!config.pid_file.empty()) {
        if (Refusal refusal = WritePidFile(config.pid_file)) {
            console.Error(*refusal);
            return EXIT_PORT_FAILED;
        }
    }
    // Printed once the ports are open and the pid file is in place, so whoever waits for this line
    // can rely on both.
    console.Line("zorfr-sim: " + ReadyLine(config, ports));
    std::mutex mutex;
    std::atomic<bool> line_done{false};
    // Both loops poll this, so either a stop request or the end of the line loop ends them.
    const std::function<bool()> stop = [&line_done] { return StopRequested() || line_done; };
    std::thread control;
    if (ports.control) {
        control = StartControl(config, *ports.control, simulator, mutex, console, stop);
    }
    const LineTiming timing{config.pace, config.line.baud, BitsPerChar(config.line), config.response_delay,
                            config.panel_delay};
    std::unique_ptr<Port> tapped;
    if (!ports.tap.empty()) {
        // With a merged tap, front and back are the same pty, so both directions go there. The
        // callback takes the mutex itself, and the mutex is not recursive, so the line loop must
        // not hold it during a port call.
        tapped = std::make_unique<TapPort>(*ports.line, *ports.tap.front().port, *ports.tap.back().port,
                                           [&simulator, &mutex](std::size_t bytes) {
                                               const std::lock_guard lock(mutex);
                                               simulator.OnTapInput(bytes);
                                           });
    }
    Port& line = tapped ? *tapped : *ports.line;
    const Refusal failure = LineLoop(line, simulator, mutex, console, timing, config.line).Run(stop);
    // Set before the join: after a port failure no stop was requested, and without this the
    // control loop would run on and the join would not return.
    line_done = true;
    if (control.joinable()) {
        control.join();
    }
    // Reached after a line failure too. An error here is ignored, as the run is ending anyway.
    if (!config.pid_file.empty()) {
        std::error_code ignored;
        std::filesystem::remove(config.pid_file, ignored);
    }
    if (failure) {
        console.Error(ports.line_name + ": " + *failure);
        return EXIT_PORT_FAILED;
    }
    return 0;
}

// Options and simulator are checked before a port is opened, so a mistake in them leaves no pty or
// link behind. The ports live here and so outlast Serve and its thread. Errors up to that point go
// through a console without trace, since --trace is known only once parsing has succeeded.
int Main(const std::vector<std::string_view>& args) {
    Console errors(false);
    const Result<Config> config = ParseOptions(args);
    if (!config) {
        errors.Error(config.error());
        return EXIT_BAD_OPTION;
    }
    if (config->help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    Result<std::unique_ptr<Simulator>> simulator = BuildSimulator(*config);
    if (!simulator) {
        errors.Error(simulator.error());
        return EXIT_BAD_OPTION;
    }
    PrepareProcess();
    Result<Ports> ports = OpenPorts(*config);
    if (!ports) {
        errors.Error(ports.error());
        return EXIT_PORT_FAILED;
    }
    Console console(config->trace);
    return Serve(*config, **simulator, *ports, console);
}

}  // namespace
}  // namespace zorfr::sim

int main(int argc, char** argv) {
    // Leaves out the program's name. The views point into argv, which stays valid for the whole
    // run.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return zorfr::sim::Main(args);
}
