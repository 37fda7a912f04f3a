// The Modbus TCP server: accepts clients (those of the allow-list, up to the cap), reads each connection
// into a buffer of its own, answers every whole request from the cache at once, hands start/stop orders to
// the driver's thread and answers them when they are done or their deadline passed, and drops clients
// idle for too long. One thread turns it (Step); nothing in it waits on a client.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>

#include "tools/gateway/core/cache.h"
#include "tools/gateway/core/event_log.h"
#include "tools/gateway/core/modbus_frame.h"
#include "tools/gateway/core/network.h"
#include "tools/gateway/core/modbus_request.h"
#include "tools/gateway/core/write_queue.h"

namespace zorfr::gateway {

// Sends an answer on a connection, built as Modbus TCP frames it (libmodbus, replier_win32.cpp).
class Replier {
  public:
    virtual ~Replier() = default;
    // A WRITE answer is the acknowledgement of a done write (the request's echo). False: the send failed.
    virtual bool Send(SocketHandle socket, const Adu& request, const Answer& answer) = 0;
};

struct ListenSettings {
    IpAddress address = IpAddress::V4(LOOPBACK_V4);
    uint16_t port = 502;
    std::vector<AllowRule> allow;  // empty: every address may connect
    std::size_t max_clients = 32;
    // One address may hold only so many of the slots, so a host that misbehaves leaves the rest to others.
    std::size_t per_address = 16;
    int64_t idle_ms = 60000;
    // A request begun must be whole within this: a client trickling bytes holds its slot no longer.
    int64_t request_ms = 5000;
    int64_t write_deadline_ms = 800;  // inside the usual client timeout of 1 s
};

class Server {
  public:
    using Clock = std::function<int64_t()>;

    Server(Network& network, Replier& replier, Cache& cache, WriteQueue& writes, EventLog& log,
           ServeSettings serve, ListenSettings listen, Clock clock);
    ~Server();

    std::string Start();  // empty when listening, else why not
    void Step(int timeout_ms);
    void Stop();  // closes every connection and the listener
    std::size_t clients() const { return connections_.size(); }

  private:
    struct PendingWrite {
        Adu request;
        int64_t deadline_ms;
    };
    struct Connection {
        SocketHandle socket;
        Peer peer;
        Framer framer;
        int64_t last_ms;
        std::map<uint64_t, PendingWrite> writes;  // orders waiting for the driver, by id
        bool closing = false;
        std::optional<int64_t> partial_ms;  // since when part of a request waits in the framer
    };

    void AcceptAll();
    void Serve(Connection& c);
    void Respond(Connection& c, const Adu& request);
    void Reply(Connection& c, const Adu& request, const Answer& answer);
    void AnswerWrites();
    void Expire(Connection& c);
    void Close(Connection& c, const std::string& why);
    void Sweep();
    bool Allowed(const IpAddress& address) const;
    void Say(const std::string& kind, const std::string& text, nlohmann::ordered_json fields,
             const std::string& fold = "", const Peer* from = nullptr);
    std::string Refusal(const Peer& peer) const;

    Network& network_;
    Replier& replier_;
    Cache& cache_;
    WriteQueue& writes_;
    EventLog& log_;
    ServeSettings serve_;
    ListenSettings listen_;
    Clock clock_;
    std::optional<SocketHandle> listener_;
    std::list<Connection> connections_;
};

}  // namespace zorfr::gateway
