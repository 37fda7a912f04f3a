// The status page, /api/status and /metrics over HTTP (civetweb, its own worker threads). Each request
// takes a snapshot of the cache and the board; none waits for the driver's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/gateway/core/event_log.h"
#include "tools/gateway/core/network.h"
#include "tools/gateway/core/modbus_server.h"
#include "tools/gateway/core/status_board.h"
#include "tools/gateway/core/status_snapshot.h"

struct mg_context;

namespace zorfr::gateway {

struct HttpSettings {
    IpAddress address = IpAddress::V4(LOOPBACK_V4);
    uint16_t port = 0;
    std::vector<AllowRule> allow;  // empty: any address
};

class HttpServer {
  public:
    using Snapshot = std::function<StatusSnapshot()>;

    HttpServer(HttpSettings settings, Snapshot snapshot, StatusBoard& board, EventLog& log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::string Start();  // empty when it listens, else why not
    void Stop();

    struct Handling;  // what civetweb's threads call back into

  private:
    std::unique_ptr<Handling> handling_;
    mg_context* context_ = nullptr;
};

std::string CivetwebVersion();

}  // namespace zorfr::gateway
