// What the HTTP server answers, apart from the sockets: who may ask, which paths there are, and each
// answer made from a fresh snapshot. Read-only: no path changes anything, on the gateway or on a panel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/gateway/core/modbus_server.h"
#include "tools/gateway/core/status_snapshot.h"

namespace zorfr::gateway {

struct HttpAnswer {
    int status = 200;
    std::string type;  // Content-Type
    std::string body;
    std::string allow;  // 405: the methods there are
};

struct HttpRequest {
    std::string_view method;
    std::string_view path;
    std::string_view query;  // after '?', without it
    std::optional<IpAddress> client;  // none when it is no address
};

// `allow` empty: every address may ask.
HttpAnswer AnswerHttp(const HttpRequest& request, const std::vector<AllowRule>& allow,
                      const std::function<StatusSnapshot()>& snapshot);

}  // namespace zorfr::gateway
