// zorfr-gateway as a Windows service, the part that needs no Windows: the `service` command line, the
// command line the service manager runs, where a service logs when its config does not say, which events
// also go to the system's event log, the restarts asked for after a failure, and the ports two services
// must not share. The service manager's side is service_win32.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/result.h"
#include "tools/gateway/core/event_log.h"
#include "tools/gateway/core/network.h"

namespace zorfr::gateway {

using tools::Refusal;

constexpr char DEFAULT_SERVICE_NAME[] = "zorfr-gateway";

enum class ServiceAction { INSTALL, UNINSTALL, START, STOP, PAUSE, CONTINUE, STATUS, RUN };

struct ServiceCommand {
    ServiceAction action = ServiceAction::STATUS;
    std::string name;    // empty: not given (status then shows every gateway service)
    std::string config;  // empty: none given
    bool help = false;
};

struct ParsedServiceCommand {
    ServiceCommand command;
    std::optional<std::string> error;  // one line, without the program's name
};

// The words after `zorfr-gateway service`.
ParsedServiceCommand ParseServiceCommand(const std::vector<std::string_view>& args);
std::string ServiceHelp();

// A service's name: the service manager's key, the event log's source and the default log's file name.
Refusal CheckServiceName(std::string_view name);

// One argument as Windows programs split their command line (the C runtime's rules), and back.
std::string QuoteArgument(std::string_view argument);
std::vector<std::string> SplitCommandLine(std::string_view line);

// What the service manager runs for the service `name` with its config (absolute; empty for none).
std::string ServiceCommandLine(const std::string& program, const std::string& name,
                               const std::string& config);

// The name and config of a service's command line when it is a gateway's service; none otherwise.
struct ServiceRun {
    std::string program;
    std::string name;
    std::string config;
};
std::optional<ServiceRun> ReadServiceCommandLine(std::string_view line);

// Windows paths: the folder of a file, with its trailing separator, and a path taken from a config file
// (relative to that file's folder, as a service runs in the system's folder).
std::string FolderOf(const std::string& path);
std::string PathBeside(const std::string& folder, const std::string& path);

// The log of a service whose config names none: NAME.log beside the config, or in `program_folder`
// without one.
std::string DefaultServiceLog(const std::string& name, const std::string& config,
                              const std::string& program_folder);

// The events the system's event log also gets: the start, the stop and every failure. The ids are those
// of service_messages.mc, whose texts Event Viewer shows.
enum class SystemEventType { INFORMATION, WARNING, FAILURE };  // (ERROR is a macro of windows.h)
enum SystemEventId : uint32_t {
    EVENT_STARTED = 1,
    EVENT_STOPPED = 2,
    EVENT_PAUSED = 3,
    EVENT_CONTINUED = 4,
    EVENT_FAILED = 5,
    EVENT_LINE = 6,
    EVENT_PANEL = 7,
    EVENT_WRITE_FAILED = 8,
    EVENT_WARNING = 9,
};
inline constexpr uint32_t SYSTEM_EVENT_IDS[] = {EVENT_STARTED,   EVENT_STOPPED,      EVENT_PAUSED,
                                                EVENT_CONTINUED, EVENT_FAILED,       EVENT_LINE,
                                                EVENT_PANEL,     EVENT_WRITE_FAILED, EVENT_WARNING};
struct SystemEvent {
    SystemEventType type;
    uint32_t id;
};
std::optional<SystemEvent> SystemEventFor(const Event& event);

// What the service manager is asked to do after a failure: restart after each delay in turn (the last
// again for every later failure), the count starting over after a day without one.
inline constexpr uint32_t RESTART_DELAYS_MS[] = {5000, 30000, 60000};
constexpr uint32_t FAILURE_RESET_S = 86400;
struct RecoveryStep {
    bool restart;
    uint32_t delay_ms;
};
// "restart after 5 s, 30 s, then 60 s; the count starts over after 1 day without a failure"
std::string RecoveryText(const std::vector<RecoveryStep>& steps, uint32_t reset_s);

// What one installed service serves and writes, for the check that no two share a port or a log.
struct ServedPorts {
    std::string service;
    std::string serial_port;  // as the settings hold it: COM5, \\.\COM12
    IpAddress listen_address;
    uint16_t listen_port;
    std::string log;
    IpAddress http_address = IpAddress::V4(0);
    uint16_t http_port = 0;  // 0: no status page
};
Refusal SharedPort(const ServedPorts& mine, const std::vector<ServedPorts>& others);

}  // namespace zorfr::gateway
