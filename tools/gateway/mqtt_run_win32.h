// The gateway's MQTT side while it serves: the link, the publisher and the thread that passes each change
// of the cache on as it is made.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tools/gateway/core/cache.h"
#include "tools/gateway/mosquitto_link_win32.h"
#include "tools/gateway/settings.h"

namespace zorfr::gateway {

class MqttRun {
  public:
    struct Parts {
        const GatewaySettings& settings;
        std::string port;  // the serial line's
        std::string version;
        Cache& cache;
        WriteQueue& writes;
        EventLog& log;
        const Network& network;
        std::function<int64_t()> wall_clock;  // ms since 1970, UTC
    };
    explicit MqttRun(Parts parts);
    ~MqttRun();
    MqttRun(const MqttRun&) = delete;
    MqttRun& operator=(const MqttRun&) = delete;

    // Empty, or why MQTT cannot start at all (a broker down is no reason: it is tried again).
    std::string Start();
    // Says "offline" on the availability topic and disconnects, so that the last will is not needed.
    void Stop();
    std::string StatusText() const;

  private:
    Cache& cache_;
    std::string client_id_;
    Topics topics_;
    MosquittoLink link_;
    Publisher publisher_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The client id when none is set: "zorfr-gateway-" and the computer's name, in lower case.
std::string DefaultClientId();

}  // namespace zorfr::gateway
