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
#include "tools/sim/wine_link.h"

namespace zorfr::sim {
namespace {

constexpr int EXIT_PORT_FAILED = 1;
constexpr int EXIT_BAD_OPTION = tools::EXIT_USAGE;

struct Ports {
    std::unique_ptr<Port> line;
    std::string line_name;  // the port, or the pty's path
    std::unique_ptr<WineComLink> link;
    std::unique_ptr<Port> control;
};

Result<Ports> OpenLine(const Config& config) {
    if (!config.pty) {
        Result<std::unique_ptr<Port>> line = OpenSerialPort(config.port, config.line);
        if (!line) {
            return Failure{line.error()};
        }
        return Ports{std::move(*line), config.port, nullptr, nullptr};
    }
    Result<PtyLine> pty = OpenPtyLine(config.line);
    if (!pty) {
        return Failure{pty.error()};
    }
    Ports ports{std::move(pty->port), pty->path, nullptr, nullptr};
    if (config.wine_com) {
        Result<std::unique_ptr<WineComLink>> link = WineComLink::Make(*config.wine_com, pty->path);
        if (!link) {
            return Failure{link.error()};
        }
        ports.link = std::move(*link);
    }
    return ports;
}

Result<Ports> OpenPorts(const Config& config) {
    Result<Ports> opened = OpenLine(config);
    if (!opened) {
        return opened;
    }
    Ports ports = std::move(*opened);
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
    std::ofstream(temporary) << ProcessId() << "\n";
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        return "cannot write pid file " + path + ": " + error.message();
    }
    return std::nullopt;
}

std::string ReadyLine(const Config& config, const Ports& ports) {
    std::string line = "ready on " + ports.line_name;
    line += ports.link ? " (" + ports.link->Describe() + ")" : "";
    line += ", panels " + FormatPanelList(config.panels) + " (" + std::to_string(config.line.baud) + " " +
            FormatName(config.line);
    line += config.pace ? ", paced" : "";
    line += config.control.empty() ? "" : ", control " + config.control;
    return line + ")";
}

std::thread StartControl(const Config& config, Port& port, Simulator& simulator, std::mutex& mutex,
                         Console& console, const std::function<bool()>& stop) {
    return std::thread([&config, &port, &simulator, &mutex, &console, stop] {
        const bool on_stdio = config.control == "-";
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
    console.Line("zorfr-sim: " + ReadyLine(config, ports));
    std::mutex mutex;
    std::atomic<bool> line_done{false};
    const std::function<bool()> stop = [&line_done] { return StopRequested() || line_done; };
    std::thread control;
    if (ports.control) {
        control = StartControl(config, *ports.control, simulator, mutex, console, stop);
    }
    const LineTiming timing{config.pace, config.line.baud, BitsPerChar(config.line), config.response_delay,
                            config.panel_delay};
    const Refusal failure = LineLoop(*ports.line, simulator, mutex, console, timing, config.line).Run(stop);
    line_done = true;
    if (control.joinable()) {
        control.join();
    }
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
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return zorfr::sim::Main(args);
}
