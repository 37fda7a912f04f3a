// What the gateway's core runs against in the tests: a clock set by hand, sockets scripted in memory, a
// replier that records each answer, a driver whose readings the test picks, a log that keeps its events.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/gateway/core/event_log.h"
#include "tools/gateway/core/gate_source.h"
#include "tools/gateway/core/modbus_server.h"

namespace zorfr::gateway::test {

struct FakeClock {
    int64_t now = 1000000;
    std::function<int64_t()> Function() {
        return [this] { return now; };
    }
};

class KeptLog : public EventLog {
  public:
    void Log(const Event& event) override { events.push_back(event); }
    bool Has(const std::string& kind, const std::string& part) const;
    std::vector<Event> events;
};

// Sockets in memory: the test queues what each client sends and sees what it was sent back.
class FakeNetwork : public Network {
  public:
    struct Socket {
        Peer peer;
        std::deque<uint8_t> incoming;
        std::vector<uint8_t> sent;
        bool peer_closed = false;
        bool closed = false;
    };

    // A client connecting; gives its socket.
    SocketHandle Connect(uint32_t ipv4 = LOOPBACK_V4);
    SocketHandle Connect(const IpAddress& address);
    void Send(SocketHandle client, const std::vector<uint8_t>& bytes);
    Socket& At(SocketHandle socket) { return sockets_.at(socket); }

    Result<SocketHandle> Listen(const IpAddress& address, uint16_t port) override;
    Accepted Accept(SocketHandle listener) override;
    Transfer Receive(SocketHandle socket, uint8_t* data, std::size_t size) override;
    Transfer Send(SocketHandle socket, const uint8_t* data, std::size_t size) override;
    void Close(SocketHandle socket) override;
    std::vector<SocketHandle> WaitReadable(const std::vector<SocketHandle>& sockets, int timeout_ms) override;
    std::string ErrorText(int code) const override { return "error " + std::to_string(code); }

    std::string listen_refusal;  // when set, Listen fails so
    int gone_next = 0;           // so many accepts find a client that reset before it was taken

  private:
    std::map<SocketHandle, Socket> sockets_;
    std::deque<SocketHandle> waiting_;  // connected, not yet accepted
    SocketHandle next_ = 100;
    SocketHandle listener_ = 0;
};

// Keeps each answer, by the socket it went to.
class RecordingReplier : public Replier {
  public:
    struct Sent {
        SocketHandle socket;
        Adu request;
        Answer answer;
    };
    bool Send(SocketHandle socket, const Adu& request, const Answer& answer) override {
        sent.push_back({socket, request, answer});
        return true;
    }
    std::vector<Sent> sent;
};

// A driver whose readings come from a function of the panel and gate; it counts its calls.
class FakeSource : public GateSource {
  public:
    std::string Open() override;
    void Close() override { ++closes; }
    Reading Read(int panel, std::size_t gate, const std::atomic<bool>* yield_to, Then then) override;
    WriteOutcome Write(int panel, bool start) override;

    // The reading given; `yield_to` as the poller passed it (a cut is the test's to play).
    std::function<Reading(int panel, std::size_t gate, const std::atomic<bool>* yield_to)> reading =
        [](int, std::size_t, const std::atomic<bool>*) {
            return Reading{Status::GOOD, {42}, "", false, false};
        };
    std::function<WriteOutcome(int panel, bool start)> write = [](int, bool) {
        return WriteOutcome{WriteResult::ACKNOWLEDGED, "", false};
    };
    std::deque<std::string> open_refusals;  // the next opens fail with these
    std::vector<std::pair<int, std::size_t>> reads;
    std::vector<Then> thens;  // of each read
    std::vector<std::pair<int, bool>> writes;
    int opens = 0;
    int closes = 0;
};

// A Modbus TCP request: transaction 1, the unit, the PDU.
Adu Request(uint8_t unit, const std::vector<uint8_t>& pdu, uint16_t transaction = 1);
std::vector<uint8_t> Bytes(const Adu& adu);
// Read request PDUs.
std::vector<uint8_t> ReadPdu(uint8_t function, uint16_t start, uint16_t count);

}  // namespace zorfr::gateway::test
