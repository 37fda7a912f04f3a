// zorfr-gateway as a Windows service, through the Service Control Manager: `service install|uninstall|
// start|stop|pause|continue|status`, and `service run`, which the manager starts and which serves the line
// as the console does, its events in a log file and the system's event log.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/gateway/command_line.h"
#include "tools/gateway/core/event_log.h"
#include "tools/gateway/driver_source.h"

namespace zorfr::gateway {

// The gateway's serving of one line, ended by `stop`; `serving` is called once it listens. What it
// returns when it could not start, its reason given to `log`.
struct ServeCall {
    const GatewayOptions& options;
    DriverSource& source;
    EventLog& log;
    const std::atomic<bool>& stop;
    std::function<void()> serving;
};
using ServeLine = std::function<int(const ServeCall&)>;

struct ServiceConsole {
    std::function<void(const std::string&)> out;
    std::function<void(const std::string&)> err;
    std::function<void(const std::string&)> help;  // --help's text, fitted to the console's width
};

// `args` are the words after `service`; the exit status.
int RunServiceCommand(const std::vector<std::string_view>& args, const GatewayEnvironment& env,
                      const ServeLine& serve, const ServiceConsole& console);

}  // namespace zorfr::gateway
