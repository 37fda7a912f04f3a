/*
 * Turns one HTTP request into a complete answer without touching a socket. AnswerHttp checks the
 * address, then the path, then the method, and only then calls snapshot, so a refused request does
 * not cost one and each page is built from a single state.
 */
#include "tools/gateway/core/status_http.h"

#include <algorithm>

#include "tools/gateway/core/status_json.h"
#include "tools/gateway/core/status_metrics.h"
#include "tools/gateway/core/status_page.h"

namespace zorfr::gateway {
namespace {

bool Allowed(const std::vector<AllowRule>& allow, const std::optional<IpAddress>& client) {
    // An empty list admits every client; once there are rules, a client without a known address is
    // refused.
    if (allow.empty()) {
        return true;
    }
    return client && std::any_of(allow.begin(), allow.end(), [&](const AllowRule& r) { return Matches(r, *client); });
}

HttpAnswer Text(int status, std::string body) {
    return {status, "text/plain; charset=utf-8", std::move(body) + "\n", ""};
}

}  // namespace

HttpAnswer AnswerHttp(const HttpRequest& request, const std::vector<AllowRule>& allow,
                      const std::function<StatusSnapshot()>& snapshot) {
    if (!Allowed(allow, request.client)) {
        return Text(403, "this address may not read the gateway's status (see --http-allow)");
    }
    const std::string_view path = request.path;
    const bool known = path == "/" || path == "/api/status" || path == "/metrics";
    if (!known) {
        return Text(404, "no such page: the status page is /, the API /api/status, the metrics /metrics");
    }
    // HEAD goes on like GET and gets the body too.
    if (request.method != "GET" && request.method != "HEAD") {
        HttpAnswer answer = Text(405, "read-only: GET only");
        answer.allow = "GET, HEAD";
        return answer;
    }
    const StatusSnapshot s = snapshot();
    if (path == "/api/status") {
        // By default dump throws on invalid UTF-8; replace puts U+FFFD in its place.
        return {200, "application/json",
                StatusJson(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", ""};
    }
    if (path == "/metrics") {
        return {200, "text/plain; version=0.0.4; charset=utf-8", MetricsText(s), ""};
    }
    // The query must match exactly; anything else gets the full page.
    if (request.query == "part=status") {
        return {200, "text/html; charset=utf-8", StatusPagePart(s), ""};
    }
    return {200, "text/html; charset=utf-8", StatusPage(s), ""};
}

}  // namespace zorfr::gateway
