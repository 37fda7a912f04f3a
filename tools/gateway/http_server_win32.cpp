#include "tools/gateway/http_server_win32.h"

#include <civetweb.h>

#include <map>
#include <mutex>
#include <set>

#include "tools/gateway/core/network.h"
#include "tools/gateway/core/status_http.h"
#include "tools/gateway/settings.h"

namespace zorfr::gateway {

struct HttpServer::Handling {
    HttpSettings settings;
    Snapshot snapshot;
    StatusBoard& board;
    EventLog& log;
    std::mutex mutex;
    std::set<std::string> refused;  // addresses told once on the console; bounded by the refusals shown
};

namespace {

constexpr std::size_t MOST_REFUSALS_TOLD = 64;

int Handle(mg_connection* connection, void* data) {
    auto& h = *static_cast<HttpServer::Handling*>(data);
    const mg_request_info* info = mg_get_request_info(connection);
    const std::string address = info->remote_addr;
    const Result<IpAddress> client = ParseAddress("client", address);
    const HttpRequest request{info->request_method != nullptr ? info->request_method : "",
                              info->local_uri != nullptr ? info->local_uri : "",
                              info->query_string != nullptr ? info->query_string : "",
                              client ? std::optional<IpAddress>(*client) : std::nullopt};
    h.board.CountHttpRequest();
    const HttpAnswer answer = AnswerHttp(request, h.settings.allow, h.snapshot);
    if (answer.status == 403) {
        std::lock_guard lock(h.mutex);
        const bool first = h.refused.size() < MOST_REFUSALS_TOLD && h.refused.insert(address).second;
        h.log.Log({"http", "refused " + address + ": not in the HTTP allow-list",
                   {{"event", "refused"}, {"client", address}}, !first});
    }
    static const std::map<int, const char*> REASONS = {
        {200, "OK"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}};
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + REASONS.at(answer.status) +
                       "\r\nContent-Type: " + answer.type +
                       "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                       "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    if (!answer.allow.empty()) {
        head += "Allow: " + answer.allow + "\r\n";
    }
    head += "\r\n";
    mg_write(connection, head.data(), head.size());
    if (request.method != "HEAD") {
        mg_write(connection, answer.body.data(), answer.body.size());
    }
    return answer.status;
}

// civetweb's own messages (a port in use, a bad request line) are details: the console shows them with -v.
int Message(const mg_connection* connection, const char* message) {
    const mg_context* context = mg_get_context(connection);
    if (context != nullptr) {
        auto* h = static_cast<HttpServer::Handling*>(mg_get_user_data(context));
        if (h != nullptr) {
            h->log.Log({"http", std::string("http: ") + message, {{"message", message}}, true});
        }
    }
    return 1;
}

}  // namespace

std::string CivetwebVersion() {
    return mg_version();
}

HttpServer::HttpServer(HttpSettings settings, Snapshot snapshot, StatusBoard& board, EventLog& log)
    : handling_(new Handling{std::move(settings), std::move(snapshot), board, log, {}, {}}) {}

HttpServer::~HttpServer() {
    Stop();
}

std::string HttpServer::Start() {
    mg_init_library(0);
    const std::string where = EndpointText(handling_->settings.address, handling_->settings.port);
    // A worker a connection: browsers keep theirs open between polls, scrapers come and go. A client that
    // sends half a request holds its worker for the request timeout at most, and idle browsers let theirs
    // go after the keep-alive timeout, so a few misbehaving clients delay the others by seconds, not for ever.
    const char* options[] = {"listening_ports", where.c_str(), "num_threads", "32", "tcp_nodelay", "1",
                             "enable_keep_alive", "yes", "keep_alive_timeout_ms", "3000",
                             "request_timeout_ms", "3000", nullptr};
    mg_callbacks callbacks{};
    callbacks.log_message = Message;
    mg_init_data init{&callbacks, handling_.get(), options};
    char text[256] = {};
    unsigned code = 0;
    mg_error_data error{&code, text, sizeof text};
    context_ = mg_start2(&init, &error);
    if (context_ == nullptr) {
        return "cannot serve the status page on " + where + ": " + (text[0] != '\0' ? text : "civetweb failed");
    }
    mg_set_request_handler(context_, "/", Handle, handling_.get());
    return "";
}

void HttpServer::Stop() {
    if (context_ != nullptr) {
        mg_stop(context_);
        context_ = nullptr;
        mg_exit_library();
    }
}

}  // namespace zorfr::gateway
