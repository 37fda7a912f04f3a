// The driver as the gateway's GateSource: zorfr.dll loaded as a host loads it, its calls through zorfr-cli's
// session, its line watched through zorfr-cli's interposer and each reading judged by zorfr-cli's judge.
// The only part of the gateway that knows those libraries (driver_source_win32.cpp).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "host/records.h"
#include "tools/gateway/core/event_log.h"
#include "tools/gateway/core/gate_source.h"
#include "tools/gateway/core/network.h"

namespace zorfr::gateway {

struct DriverLine {
    std::string device;  // as the driver's device field takes it
    LineSettings line;
    int32_t timeout_ms;
};

class DriverSource : public GateSource {
  public:
    virtual ~DriverSource() = default;
    virtual std::string path() const = 0;
    virtual LineSettings DefaultLine() = 0;
    // Checks every gate address of `panels` with the driver, before the line opens; the refusal, if any.
    virtual std::string Prepare(const std::vector<int>& panels, const DriverLine& line) = 0;
    // The last call's bytes each way, try by try, for the status page: "sent 05T2\r, got 177\r\n in 41.0 ms".
    virtual std::string LastExchange() const = 0;
};

// Loads the driver (`driver`, or the zorfr.dll beside the program) and watches its line; its log
// messages go to `log`. `stop` ends a reply read at once (Ctrl-C).
Result<std::unique_ptr<DriverSource>> LoadDriverSource(const std::string& driver, EventLog& log,
                                                       const std::atomic<bool>& stop);

// The folder of the program, with its trailing separator.
std::string GatewayFolder();

}  // namespace zorfr::gateway
