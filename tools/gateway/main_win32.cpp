// zorfr-gateway: the panels of one serial line as a Modbus TCP server, for SCADA systems, PLCs and any
// other Modbus client. One thread owns the driver and polls into the cache; this one serves the clients.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "host/version.h"
#include "tools/common/console/terminal_win32.h"
#include "tools/common/console/wrapped.h"
#include "tools/common/values.h"
#include "tools/gateway/command_line.h"
#include "tools/gateway/core/event_lines.h"
#include "tools/gateway/core/folding_log.h"
#include "tools/gateway/core/poller.h"
#include "tools/gateway/core/status_line.h"
#include "tools/gateway/driver_source.h"
#include "tools/gateway/http_server_win32.h"
#include "tools/gateway/mqtt_run_win32.h"
#include "tools/gateway/network_win32.h"
#include "tools/gateway/replier_win32.h"
#include "tools/gateway/service_win32.h"

namespace zorfr::gateway {
namespace {

using tools::EXIT_DONE;
using tools::EXIT_FAILED;
using tools::EXIT_INTERRUPTED;
using tools::EXIT_USAGE;
constexpr char SITE_FILE[] = "zorfr-gateway.ini";
// Handed to each server.Step in Serve. The stop flag, the folded log and the status line get their
// turn only between two steps, so a longer step delays all three.
constexpr int STEP_MS = 50;

// The console is written by both threads and redrawn by this one.
class Console {
  public:
    void Err(const std::string& text) {
        std::lock_guard lock(mutex_);
        terminal_.Err(text);
    }
    void Out(const std::string& text) {
        std::lock_guard lock(mutex_);
        terminal_.Out(text);
    }
    // Reflowed to the window on a console, as written into a file or a pipe.
    void Help(const std::string& text) {
        // Takes no lock itself: Out locks the same mutex, which is not recursive, so a second lock
        // on this thread would be undefined behaviour.
        Out(tools::FittedToConsole(text, terminal_.OutputIsConsole() ? terminal_.OutputWidth() : 0));
    }
    void Status(const std::string& line) {
        std::lock_guard lock(mutex_);
        if (terminal_.ErrorIsConsole()) {
            terminal_.Progress(line);
        } else {
            terminal_.Err(line + "\n");
        }
    }
    bool is_console() const { return terminal_.ErrorIsConsole(); }
    // The characters a status line has on the console; any number elsewhere.
    std::size_t status_room() const {
        // One column stays free, since a character in the last one can wrap the line and spoil the
        // redraw: 80 columns give 79. It is at least 1, even for a reported width of 0.
        return terminal_.ErrorIsConsole() ? static_cast<std::size_t>(std::max(terminal_.Width() - 1, 1))
                                          : std::string::npos;
    }
    const std::atomic<bool>& stop() const { return *terminal_.StopFlag(); }

  private:
    std::mutex mutex_;
    tools::WindowsTerminal terminal_;
};

// Counts from the first call. The initialization of a local static is thread-safe, so both threads
// share one zero point. This clock does not jump when the system time is set, so ages and periods
// are measured with it and not with WallMs.
int64_t MonotonicMs() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// Milliseconds since the Unix epoch, for times of day. It can jump when the system clock is set,
// so do not measure intervals with it.
int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Version() {
    return std::string("zorfr-gateway ") + ZORFR_VERSION + " (libmodbus " + LibmodbusVersion() + ", " +
           LibmosquittoVersion() + ")\n";
}

// Serve and the config check both get their line here, so the check tries the same one as a real
// start. Only the port may be missing, and becomes an empty string; the other values are
// dereferenced unchecked, so the options or the defaults must supply each one.
DriverLine LineOf(const GatewayOptions& options, const LineSettings& defaults) {
    const tools::LineInForce line = tools::ResolveLine(options.line, defaults, tools::DEFAULT_TIMEOUT_MS);
    return {line.port.value.value_or(""),
            {*line.baud.value, *line.data_bits.value, *line.stop_bits.value, *line.parity.value},
            *line.timeout_ms.value};
}

std::string PanelList(const std::vector<int>& panels) {
    std::string list;
    for (const int p : panels) {
        list += (list.empty() ? "" : " ") + PanelDigits(p);
    }
    return list;
}

// Serves until `stop`: Ctrl-C in a console, the service manager's stop or pause in a service.
struct Serving {
    const GatewayOptions& options;
    DriverSource& source;
    Console& console;
    EventLog& log;
    const std::atomic<bool>& stop;
    std::function<void()> serving;  // once it listens
};

// The status page, when --http asks for it; the refusal when its port cannot be had.
std::string StartStatusPage(HttpServer& http, const GatewaySettings& g, const std::vector<AllowRule>& allow,
                            EventLog& log) {
    // Port 0 means the page was not asked for, which counts as success: the empty string, as in
    // the other start steps.
    if (g.http_port == 0) {
        return "";
    }
    if (std::string refusal = http.Start(); !refusal.empty()) {
        return refusal;
    }
    const std::string page = EndpointText(g.http_address, g.http_port);
    log.Log({"start", "status page on http://" + page + "/", {{"http", page}}});
    // Only a warning; the page stays up. The list tested is the one in force after the fallback in
    // Serve, so rules taken over from the Modbus side silence it too.
    if (!g.http_address.loopback() && allow.empty()) {
        log.Log({"start",
                 "warning: the status page is open beyond this PC with no --http-allow list: any host that "
                 "reaches " +
                     page + " may read the panels' values",
                 {{"warning", "no http allow-list"}}});
    }
    return "";
}

// A reason not to start, in the log too: a service has no console.
int Refuse(Serving& s, const std::string& refusal) {
    s.log.Log({"error", refusal, {}});
    return EXIT_FAILED;
}

int Serve(Serving s) {
    const GatewaySettings& g = s.options.gateway;
    const DriverLine line = LineOf(s.options, s.source.DefaultLine());
    // The driver is prepared before any socket is opened, so a refusal here leaves nothing to
    // undo.
    if (const std::string refusal = s.source.Prepare(g.panels, line); !refusal.empty()) {
        return Refuse(s, refusal);
    }
    // Declared before the replier, the server and the MQTT part that use it: locals are destroyed
    // in reverse order, so it outlives them.
    WinsockNetwork network;
    if (!network.startup_error().empty()) {
        return Refuse(s, network.startup_error());
    }
    LibmodbusReplier replier(network);
    Cache cache(MonotonicMs, g.panels, g.gates, g.writable, g.scan);
    WriteQueue writes;
    const ServeSettings serve{g.stale_ms, g.order, ZORFR_VERSION, g.period_ms, g.holding_as_input};
    const ListenSettings listen{.address = g.listen_address,
                                .port = g.listen_port,
                                .allow = g.allow,
                                .max_clients = g.max_clients,
                                .per_address = PerAddress(g),
                                .idle_ms = g.idle_ms,
                                .request_ms = g.request_ms,
                                .write_deadline_ms = g.write_deadline_ms};
    // What clients cause is folded when it comes often; the rest of the log passes as it is.
    FoldingLog folded(s.log, MonotonicMs);
    // The status page's board sees every reading and event on its way (before any folding); the page only
    // reads it.
    StatusBoard board(MonotonicMs);
    // Two ways into the same log: the server's events pass the board and then the folding, while
    // those of the poller and the MQTT part pass the board and go straight on to s.log.
    ObservedLog served(folded, board);
    ObservedLog polled(s.log, board);
    RecordingSource source(s.source, board, [&] { return s.source.LastExchange(); });
    Server server(network, replier, cache, writes, served, serve, listen, MonotonicMs);
    if (const std::string refusal = server.Start(); !refusal.empty()) {
        return Refuse(s, refusal);
    }
    const std::string where = EndpointText(g.listen_address, g.listen_port);
    s.log.Log(
        {"start",
         "serving panels " + PanelList(g.panels) + " of " + line.device + " (" +
             tools::LineName(line.line.baud, line.line.data_bits, line.line.parity, line.line.stop_bits) +
             ", reply timeout " + std::to_string(line.timeout_ms) + " ms) on " + where +
             (g.writable.empty() ? ", writes refused"
                                 : ", writes allowed for " +
                                       PanelList(std::vector<int>(g.writable.begin(), g.writable.end()))),
         {{"listen", where}, {"port", line.device}, {"panels", g.panels}, {"driver", s.source.path()}}});
    for (const SettingWarning& warning : SettingWarnings(s.options, s.source.DefaultLine())) {
        if (warning.at_start) {
            s.log.Log({"start", "warning: " + warning.text, {{"warning", warning.text}}});
        }
    }
    // Without an HTTP list of its own the page takes the Modbus one. A list that is set but empty
    // still counts as set and is not replaced.
    const std::vector<AllowRule> http_allow = g.http_allow.value_or(g.allow);
    HttpServer http(
        {g.http_address, g.http_port, http_allow},
        [&] {
            return TakeSnapshot(cache, board, {ZORFR_VERSION, g.panels, g.gates}, WallMs());
        },
        board, s.log);
    if (const std::string refusal = StartStatusPage(http, g, http_allow, s.log); !refusal.empty()) {
        server.Stop();
        return Refuse(s, refusal);
    }
    Poller poller(source, cache, writes, polled,
                  {.panels = g.panels, .gates = g.gates, .scan = g.scan, .period_ms = g.period_ms},
                  MonotonicMs);
    // Attached before the driver thread exists, so the hook is not changed under a running poller.
    poller.OnServed([&board](int panel, std::size_t gate, const Reading& r) { board.Trend(panel, gate, r); });
    const std::atomic<bool>& stop = s.stop;
    std::unique_ptr<MqttRun> mqtt;
    if (!g.mqtt.host.empty()) {
        // Its orders and events go on the status page's board too, as the Modbus clients' do.
        mqtt = std::make_unique<MqttRun>(
            MqttRun::Parts{g, line.device, ZORFR_VERSION, cache, writes, polled, network, WallMs});
        // The last point where Serve may return early, and it has to stop what already listens.
        // Once the driver thread runs, leaving without a join would destroy a joinable
        // std::thread, which ends the process.
        if (const std::string refusal = mqtt->Start(); !refusal.empty()) {
            http.Stop();
            server.Stop();
            return Refuse(s, refusal);
        }
    }
    // Called when the server, the page and the MQTT part have started, but before the poller runs.
    // It is empty in a console run, and calling an empty std::function throws, hence the test.
    if (s.serving) {
        s.serving();
    }
    std::thread driver([&] { poller.Run(stop); });
    // A console redraws one line, so it can be refreshed often; in a file or a pipe each status
    // adds a line, so the value there is sixty times as large.
    StatusLine status(s.console.is_console() ? 1000 : 60000);
    while (!stop) {
        server.Step(STEP_MS);
        folded.Tick();
        // The MQTT part at the end, the rest fitted in what it leaves.
        const std::string mqtt_part = mqtt ? "; " + mqtt->StatusText() : "";
        const std::size_t room = s.console.status_room();
        // With 79 characters of room and an MQTT part of 20, the rest gets 59. Where the part
        // alone fills the room, the subtraction would give 0 or wrap around, so the full room is
        // passed on and the line may run over.
        const std::size_t left =
            room == std::string::npos || room <= mqtt_part.size() ? room : room - mqtt_part.size();
        if (std::optional<std::string> text =
                status.Due(cache.Counters(), cache, g.panels, MonotonicMs(), left)) {
            s.console.Status(*text + mqtt_part);
        }
    }
    // The order matters: the queue is closed, the driver thread is joined, and only then are the
    // MQTT part and the servers stopped, so they are not taken down while the poller still runs.
    writes.Shutdown();
    driver.join();
    if (mqtt) {
        mqtt->Stop();
    }
    http.Stop();
    server.Stop();
    // After server.Stop, so that whatever the closing server logs is included, and before the stop
    // line, which is to come last.
    folded.Flush();
    s.log.Log({"stop", "stopped: the line is closed", {}});
    // The loop ends only through the stop flag, so this is the ordinary end of a run, not a
    // failure.
    return EXIT_INTERRUPTED;
}

int Run(const std::vector<std::string_view>& args) {
    Console console;
    const char* port = std::getenv("ZORFR_PORT");
    const char* mqtt_user = std::getenv(MQTT_USER_VARIABLE.data());
    const char* mqtt_password = std::getenv(MQTT_PASSWORD_VARIABLE.data());
    // An unset variable counts as an empty one, since std::getenv gives a null pointer for it.
    const GatewayEnvironment env{port != nullptr ? port : "", GatewayFolder() + SITE_FILE,
                                 mqtt_user != nullptr ? mqtt_user : "",
                                 mqtt_password != nullptr ? mqtt_password : ""};
    if (!args.empty() && args.front() == "service") {
        // A service has no console: what Serve would show there is dropped, its events go to its log.
        const ServeLine serve = [&console](const ServeCall& c) {
            return Serve({c.options, c.source, console, c.log, c.stop, c.serving});
        };
        return RunServiceCommand({args.begin() + 1, args.end()}, env, serve,
                                 {[&console](const std::string& text) { console.Out(text); },
                                  [&console](const std::string& text) { console.Err(text); },
                                  [&console](const std::string& text) { console.Help(text); }});
    }
    const ParsedGatewayLine parsed = ParseGatewayLine(args, env);
    const GatewayOptions& options = parsed.options;
    if (parsed.error) {
        console.Err("zorfr-gateway: " + *parsed.error + "\n");
        return EXIT_USAGE;
    }
    if (options.help || options.version) {
        if (options.help) {
            console.Help(GatewayHelp(options.command));
        } else {
            console.Out(Version());
        }
        return EXIT_DONE;
    }
    // Answered before the log is opened or a driver loaded, so the map can be printed on a PC
    // without a serial line.
    if (options.command == GatewayCommand::MAP) {
        const MqttSettings& mqtt = options.gateway.mqtt;
        console.Out(options.map_mqtt ? PrintMqttMap({mqtt.prefix, mqtt.discovery_prefix})
                                     : PrintMap(MapOptionsOf(options)));
        return EXIT_DONE;
    }
    EventLines log([&console](const std::string& line) { console.Err(line); }, options.quiet,
                   options.verbose);
    if (!options.gateway.log_file.empty()) {
        if (const std::string refusal = log.OpenFile(options.gateway.log_file, LogRotation(options.gateway));
            !refusal.empty()) {
            console.Err("zorfr-gateway: " + refusal + "\n");
            return EXIT_FAILED;
        }
    }
    Result<std::unique_ptr<DriverSource>> source = LoadDriverSource(options.driver, log, console.stop());
    if (!source) {
        console.Err("zorfr-gateway: " + source.error() + "\n");
        return EXIT_FAILED;
    }
    if (options.command == GatewayCommand::CHECK_CONFIG) {
        const DriverLine line = LineOf(options, (*source)->DefaultLine());
        // The same call Serve begins with, so the check meets the same refusals. The result is
        // held back until the settings are printed, so the user sees what was refused.
        const std::string refusal = (*source)->Prepare(options.gateway.panels, line);
        console.Out(DescribeSettings(options, (*source)->DefaultLine()));
        if (!refusal.empty()) {
            console.Err("zorfr-gateway: " + refusal + "\n");
            return EXIT_FAILED;
        }
        const std::vector<SettingWarning> warnings = SettingWarnings(options, (*source)->DefaultLine());
        for (const SettingWarning& warning : warnings) {
            console.Out("warning: " + warning.text + "\n");
        }
        // Warnings do not change the exit code, which is EXIT_DONE with or without them. One
        // warning reads "the 1 warning above", three read "the 3 warnings above".
        console.Out(warnings.empty() ? "the settings are good\n"
                                     : "the settings work, but see the " + std::to_string(warnings.size()) +
                                           (warnings.size() == 1 ? " warning above\n" : " warnings above\n"));
        return EXIT_DONE;
    }
    return Serve({options, **source, console, log, console.stop(), {}});
}

}  // namespace
}  // namespace zorfr::gateway

int main(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return zorfr::gateway::Run(args);
}
