/*
 * Serves Modbus TCP clients in steps: after Start, the owner calls Step again and again, and each
 * call waits for readable sockets, serves clients, accepts new ones, passes on finished writes and
 * closes what has run out of time. Reads are answered at once from the cache. A write goes into
 * the WriteQueue while its request stays with the connection, until AnswerWrites finds the outcome
 * or Expire gives up on it. Close only marks a connection; Step and Sweep remove it later, so
 * loops over the list stay valid. The list has no lock: Start, Step and Stop must not overlap.
 */
#include "tools/gateway/core/modbus_server.h"

#include <algorithm>

namespace zorfr::gateway {
namespace {

constexpr std::size_t RECEIVE_CHUNK = 512;
// A client may send requests ahead of the answers; more than this unanswered is no Modbus client.
constexpr std::size_t MOST_BUFFERED = 8 * LONGEST_ADU;

std::string Millis(int64_t ms) {
    return std::to_string(ms) + " ms";
}

}  // namespace

// Network, replier, cache, queue and log are held by reference and must outlive the server, whose
// destructor still uses the network and the cache.
Server::Server(Network& network, Replier& replier, Cache& cache, WriteQueue& writes, EventLog& log,
               ServeSettings serve, ListenSettings listen, Clock clock)
    : network_(network),
      replier_(replier),
      cache_(cache),
      writes_(writes),
      log_(log),
      serve_(std::move(serve)),
      listen_(std::move(listen)),
      clock_(std::move(clock)) {}

Server::~Server() {
    Stop();
}

void Server::Say(const std::string& kind, const std::string& text, nlohmann::ordered_json fields,
                 const std::string& fold, const Peer* from) {
    // Without a peer the entry carries an empty address.
    log_.Log({kind, text, std::move(fields), false, fold, from != nullptr ? AddressText(from->address) : ""});
}

// Empty when the server listens, else why not; listener_ then stays unset and Step serves no new
// clients.
std::string Server::Start() {
    Result<SocketHandle> listener = network_.Listen(listen_.address, listen_.port);
    if (!listener) {
        return listener.error();
    }
    listener_ = *listener;
    return "";
}

// May be called twice, as the destructor does after an explicit stop: the list is empty and the
// listener unset by then. Step ends by removing closed connections, so between steps no socket in
// the list has been closed before.
void Server::Stop() {
    for (Connection& c : connections_) {
        network_.Close(c.socket);
    }
    connections_.clear();
    if (listener_) {
        network_.Close(*listener_);
        listener_.reset();
    }
    cache_.SetClients(0);
}

// An empty allow-list admits every address.
bool Server::Allowed(const IpAddress& address) const {
    return listen_.allow.empty() ||
           std::any_of(listen_.allow.begin(), listen_.allow.end(),
                       [&address](const AllowRule& r) { return Matches(r, address); });
}

// Empty when the peer may connect. It must run before the peer is put in the list: with
// per_address 4, the fifth connection finds 4 already there and is refused. Connections marked
// closing no longer count.
std::string Server::Refusal(const Peer& peer) const {
    if (!Allowed(peer.address)) {
        return "not in the allow-list";
    }
    const auto open = std::count_if(connections_.begin(), connections_.end(),
                                    [](const Connection& c) { return !c.closing; });
    if (static_cast<std::size_t>(open) >= listen_.max_clients) {
        return std::to_string(open) + " clients are connected, the most allowed";
    }
    const auto same = std::count_if(connections_.begin(), connections_.end(), [&peer](const Connection& c) {
        return !c.closing && c.peer.address == peer.address;
    });
    if (static_cast<std::size_t>(same) >= listen_.per_address) {
        return std::to_string(same) + " connections from " + AddressText(peer.address) +
               " already, the most one address may hold";
    }
    return "";
}

// Takes all the clients that wait, not just one. listener_ must be set, which Step makes sure of.
void Server::AcceptAll() {
    for (;;) {
        const Accepted accepted = network_.Accept(*listener_);
        if (!accepted.ok) {
            if (accepted.error != 0) {
                Say("client", "accepting a client failed: " + network_.ErrorText(accepted.error),
                    {{"event", "accept failed"}, {"error", accepted.error}}, "accept failed");
            }
            // Only this one client was lost, so those behind it still get their turn. Otherwise
            // there is nobody left to accept, or the error would only come again at once.
            if (accepted.gone) {
                continue;
            }
            return;
        }
        const std::string who = PeerText(accepted.peer);
        const std::string refusal = Refusal(accepted.peer);
        if (!refusal.empty()) {
            // A refused client never enters the list, so it gets no disconnected entry in the log
            // later.
            network_.Close(accepted.handle);
            Say("client", "refused " + who + ": " + refusal,
                {{"event", "refused"}, {"client", who}, {"reason", refusal}}, "refused", &accepted.peer);
            continue;
        }
        // The idle time runs from the moment of connecting, so a client that never sends a byte is
        // closed too.
        connections_.push_back({accepted.handle, accepted.peer, Framer(), clock_(), {}, false, std::nullopt});
        const std::size_t n = connections_.size();
        Say("client", who + " connected (" + std::to_string(n) + (n == 1 ? " client)" : " clients)"),
            {{"event", "connected"}, {"client", who}, {"clients", connections_.size()}}, "connected",
            &accepted.peer);
    }
}

// The socket is closed now but the entry stays, because callers still hold a reference to it or
// are looping over the list. The flag makes a second call do nothing, so no socket is closed twice
// and the first reason is the one logged.
void Server::Close(Connection& c, const std::string& why) {
    if (c.closing) {
        return;
    }
    c.closing = true;
    network_.Close(c.socket);
    const std::string who = PeerText(c.peer);
    Say("client", who + " disconnected: " + why,
        {{"event", "disconnected"}, {"client", who}, {"reason", why}}, "disconnected", &c.peer);
}

// Leaves a closed connection alone, so callers that answer writes need not ask whether the client
// is still there. It may itself close the connection, so a caller with more to do must look at
// `closing` afterwards.
void Server::Reply(Connection& c, const Adu& request, const Answer& answer) {
    if (!c.closing && !replier_.Send(c.socket, request, answer)) {
        Close(c, "the answer could not be sent");
    }
}

void Server::Respond(Connection& c, const Adu& request) {
    cache_.CountRequest();
    const Answer answer = Handle(request, cache_, serve_);
    if (answer.kind == Answer::Kind::DROP) {
        Close(c, answer.why);
        return;
    }
    if (answer.kind == Answer::Kind::EXCEPTION) {
        const std::string who = PeerText(c.peer);
        // Logged before the reply is tried, so the entry exists even when sending fails.
        log_.Log({"exception",
                  who + ": unit " + std::to_string(request.unit) + " function " +
                      HexByte(request.pdu.empty() ? 0 : request.pdu[0]) + ": " +
                      ExceptionName(answer.exception) + " (" + answer.why + ")",
                  {{"client", who},
                   {"unit", request.unit},
                   {"exception", answer.exception},
                   {"reason", answer.why}},
                  true,
                  "exception",
                  AddressText(c.peer.address)});
    }
    if (answer.kind != Answer::Kind::WRITE) {
        Reply(c, request, answer);
        return;
    }
    const std::string who = PeerText(c.peer);
    // The id is 0 until Push gives the real one, under which the request is kept. The request
    // itself is needed later for the reply's transaction and unit. With a deadline of 3000 ms, a
    // write asked at 10000 is given up from 13000 on.
    WriteOrder order{0, request.unit, answer.start_command, who, clock_() + listen_.write_deadline_ms};
    const uint64_t id = writes_.Push(order);
    c.writes.emplace(id, PendingWrite{request, order.deadline_ms});
    Say("write",
        "panel " + PanelDigits(request.unit) + ": " + (answer.start_command ? "start" : "stop") +
            " asked by " + who,
        {{"event", "asked"},
         {"panel", request.unit},
         {"command", answer.start_command ? "start" : "stop"},
         {"client", who}});
}

// One receive of at most 512 bytes a step, so a client that sends a lot does not hold up the
// others.
void Server::Serve(Connection& c) {
    uint8_t chunk[RECEIVE_CHUNK];
    const Transfer got = network_.Receive(c.socket, chunk, sizeof chunk);
    if (got.would_block) {
        return;
    }
    if (got.error != 0) {
        Close(c, network_.ErrorText(got.error));
        return;
    }
    // No bytes and no error is how a TCP socket reports that the other side has closed.
    if (got.bytes == 0) {
        Close(c, "closed by the client");
        return;
    }
    // Any bytes count as activity, even half a request; that is why an unfinished request has a
    // limit of its own in partial_ms.
    c.last_ms = clock_();
    c.framer.Append(chunk, got.bytes);
    std::string error;
    // Requests ahead of a bad header are still answered: two good ones followed by a wrong
    // protocol id get two replies, and the connection is closed after the loop.
    while (std::optional<Adu> request = c.framer.Next(error)) {
        Respond(c, *request);
        if (c.closing) {
            return;
        }
    }
    // The time is set once and not moved by later bytes. If half a request comes at 1000 ms and
    // single bytes follow, it stays 1000, so trickling does not put off the limit in Sweep.
    if (c.framer.buffered() == 0) {
        c.partial_ms.reset();
    } else if (!c.partial_ms) {
        c.partial_ms = c.last_ms;
    }
    if (!error.empty()) {
        Close(c, "not Modbus TCP: " + error);
    } else if (c.framer.buffered() > MOST_BUFFERED) {
        Close(c, "more than " + std::to_string(MOST_BUFFERED) + " bytes of requests unanswered");
    }
}

// Outcomes are matched to clients by the order's id. One that no connection waits for, because
// Expire has answered it or the client is gone, is passed over without a reply.
void Server::AnswerWrites() {
    for (const WriteDone& done : writes_.TakeDone()) {
        for (Connection& c : connections_) {
            const auto pending = c.writes.find(done.order.id);
            if (pending == c.writes.end()) {
                continue;
            }
            Answer answer;
            // The answer's address keeps its default 0, the start/stop coil. Refused and failed
            // writes both become 0x04, told apart only by the reason.
            if (done.outcome.result == WriteResult::ACKNOWLEDGED) {
                answer.kind = Answer::Kind::WRITE;
                answer.table = Table::COILS;
                answer.start_command = done.order.start;
            } else {
                answer = ExceptionAnswer(DEVICE_FAILURE, done.outcome.reason);
            }
            Reply(c, pending->second.request, answer);
            // Only after the reply, which still reads the request held in this entry.
            c.writes.erase(pending);
        }
    }
}

// A write not done by its deadline is answered now: 0x06 when the driver had not taken it (and it is never
// sent), 0x04 when it is on the line (it runs on; its outcome is logged).
void Server::Expire(Connection& c) {
    const int64_t now = clock_();
    for (auto it = c.writes.begin(); it != c.writes.end();) {
        if (now < it->second.deadline_ms) {
            ++it;
            continue;
        }
        const Withdrawal withdrawal = writes_.Withdraw(it->first);
        // The write finished after AnswerWrites had emptied the done list in this step. Answering
        // it as late would be wrong, and the real outcome is only a step away.
        if (withdrawal == Withdrawal::DONE) {
            ++it;  // its outcome is in the queue's done list: answered on the next step
            continue;
        }
        const bool never_sent = withdrawal == Withdrawal::WITHDRAWN;
        const std::string why = never_sent ? "not started within " + Millis(listen_.write_deadline_ms) +
                                                 " (the line was busy): not sent"
                                           : "not acknowledged within " + Millis(listen_.write_deadline_ms) +
                                                 ": it is still on the line and may be obeyed";
        const std::string who = PeerText(c.peer);
        Say("write", "panel " + PanelDigits(it->second.request.unit) + ": the write from " + who + " " + why,
            {{"event", never_sent ? "withdrawn" : "late"},
             {"panel", it->second.request.unit},
             {"client", who},
             {"reason", why}});
        Reply(c, it->second.request, ExceptionAnswer(never_sent ? DEVICE_BUSY : DEVICE_FAILURE, why));
        // With the entry gone, an outcome that arrives later finds nobody waiting, so the client
        // gets one reply and not two.
        it = c.writes.erase(it);
    }
}

// A client waiting for a write is not idle, however long it is silent. The limit for an unfinished
// request holds even then.
void Server::Sweep() {
    const int64_t now = clock_();
    for (Connection& c : connections_) {
        if (!c.closing && c.writes.empty() && now - c.last_ms > listen_.idle_ms) {
            Close(c, "idle for " + Millis(now - c.last_ms));
        }
        if (!c.closing && c.partial_ms && now - *c.partial_ms > listen_.request_ms) {
            Close(c, "a request begun " + Millis(now - *c.partial_ms) + " ago is not whole (the most is " +
                         Millis(listen_.request_ms) + ")");
        }
    }
    // Comes after the loop, as removing entries inside it would break the iteration; the number of
    // clients given to the cache then leaves out the closed ones.
    connections_.remove_if([](const Connection& c) { return c.closing; });
    cache_.SetClients(static_cast<uint16_t>(connections_.size()));
}

void Server::Step(int timeout_ms) {
    std::vector<SocketHandle> sockets;
    if (listener_) {
        sockets.push_back(*listener_);
    }
    for (const Connection& c : connections_) {
        sockets.push_back(c.socket);
    }
    // The outcome of a write comes through the queue and not on a socket, so the wait would not
    // end for it. With one pending, a timeout of 200 ms is cut to 5.
    const bool waiting = std::any_of(connections_.begin(), connections_.end(),
                                     [](const Connection& c) { return !c.writes.empty(); });
    // While a write is under way its answer is looked for often.
    const std::vector<SocketHandle> ready =
        network_.WaitReadable(sockets, waiting ? std::min(timeout_ms, 5) : timeout_ms);
    // The clients first: those that closed free their slots before the waiting ones are counted against
    // the caps.
    bool accept = false;
    for (const SocketHandle socket : ready) {
        if (listener_ && socket == *listener_) {
            accept = true;
            continue;
        }
        for (Connection& c : connections_) {
            // A closed socket's handle can be given out again by the system, so a match on the
            // handle alone is not enough.
            if (c.socket == socket && !c.closing) {
                Serve(c);
            }
        }
    }
    if (accept) {
        // Refusal skips closed connections by itself, but the number of clients AcceptAll logs is
        // the size of the list.
        connections_.remove_if([](const Connection& c) { return c.closing; });
        AcceptAll();
    }
    // Before Expire, so a write that finished in time gets its real answer even if its deadline
    // has passed by now.
    AnswerWrites();
    for (Connection& c : connections_) {
        Expire(c);
    }
    Sweep();
}

}  // namespace zorfr::gateway
