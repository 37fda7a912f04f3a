/*
 * Stands in for the gateway's network, driver and log, so that a test scripts the input and
 * inspects the output without real sockets. Connect queues a client for Accept. The Send taking a
 * vector fills that client's incoming bytes for Receive to drain, and the Send taking a pointer
 * collects what the gateway answers. The listener and the clients draw their handles from one
 * counter, so no two share a number. The source notes each call before it runs the function the
 * test has set.
 */
#include "tests/gateway/fakes.h"

#include <algorithm>

namespace zorfr::gateway::test {

bool KeptLog::Has(const std::string& kind, const std::string& part) const {
    return std::any_of(events.begin(), events.end(), [&](const Event& e) {
        return e.kind == kind && e.text.find(part) != std::string::npos;
    });
}

SocketHandle FakeNetwork::Connect(uint32_t ipv4) {
    return Connect(IpAddress::V4(ipv4));
}

SocketHandle FakeNetwork::Connect(const IpAddress& address) {
    const SocketHandle handle = next_++;
    // The port comes from the handle, so clients at one address still differ: handle 101 gets port
    // 40101.
    sockets_[handle].peer = {address, static_cast<uint16_t>(40000 + handle)};
    waiting_.push_back(handle);
    return handle;
}

void FakeNetwork::Send(SocketHandle client, const std::vector<uint8_t>& bytes) {
    Socket& s = sockets_.at(client);
    s.incoming.insert(s.incoming.end(), bytes.begin(), bytes.end());
}

Result<SocketHandle> FakeNetwork::Listen(const IpAddress&, uint16_t) {
    if (!listen_refusal.empty()) {
        return Failure{listen_refusal};
    }
    listener_ = next_++;
    return listener_;
}

Accepted FakeNetwork::Accept(SocketHandle) {
    // Comes before the queue is looked at, so a reset client uses up a count and leaves the
    // waiting clients where they are.
    if (gone_next > 0) {
        --gone_next;
        return {false, 0, {}, 10057, true};
    }
    if (waiting_.empty()) {
        return {};
    }
    const SocketHandle handle = waiting_.front();
    waiting_.pop_front();
    return {true, handle, sockets_.at(handle).peer, 0};
}

Transfer FakeNetwork::Receive(SocketHandle socket, uint8_t* data, std::size_t size) {
    Socket& s = sockets_.at(socket);
    // Queued bytes go out before a close is told, so a client that sent and then closed is still
    // read to its end.
    if (s.incoming.empty()) {
        return s.peer_closed ? Transfer{0, false, 0} : Transfer{0, true, 0};
    }
    const std::size_t n = std::min(size, s.incoming.size());
    std::copy(s.incoming.begin(), s.incoming.begin() + static_cast<std::ptrdiff_t>(n), data);
    s.incoming.erase(s.incoming.begin(), s.incoming.begin() + static_cast<std::ptrdiff_t>(n));
    return {n, false, 0};
}

Transfer FakeNetwork::Send(SocketHandle socket, const uint8_t* data, std::size_t size) {
    Socket& s = sockets_.at(socket);
    s.sent.insert(s.sent.end(), data, data + size);
    return {size, false, 0};
}

void FakeNetwork::Close(SocketHandle socket) {
    // The entry is marked and kept, so a test can still look at what was sent. The listener has no
    // entry and is passed over.
    if (sockets_.count(socket) > 0) {
        sockets_.at(socket).closed = true;
    }
}

std::vector<SocketHandle> FakeNetwork::WaitReadable(const std::vector<SocketHandle>& sockets, int) {
    std::vector<SocketHandle> ready;
    for (const SocketHandle s : sockets) {
        // Answers at once whatever the timeout. A count in gone_next does not by itself make the
        // listener readable.
        const bool readable = s == listener_
                                  ? !waiting_.empty()
                                  : (!sockets_.at(s).incoming.empty() || sockets_.at(s).peer_closed);
        if (readable) {
            ready.push_back(s);
        }
    }
    return ready;
}

std::string FakeSource::Open() {
    ++opens;
    if (open_refusals.empty()) {
        return "";
    }
    std::string why = open_refusals.front();
    open_refusals.pop_front();
    return why;
}

Reading FakeSource::Read(int panel, std::size_t gate, const std::atomic<bool>* yield_to, Then then) {
    reads.emplace_back(panel, gate);
    thens.push_back(then);
    return reading(panel, gate, yield_to);
}

WriteOutcome FakeSource::Write(int panel, bool start) {
    writes.emplace_back(panel, start);
    return write(panel, start);
}

Adu Request(uint8_t unit, const std::vector<uint8_t>& pdu, uint16_t transaction) {
    Adu adu;
    adu.transaction = transaction;
    adu.unit = unit;
    adu.pdu = pdu;
    // Must come last, as the framing reads the transaction, unit and PDU set above.
    adu.bytes = Bytes(adu);
    return adu;
}

std::vector<uint8_t> Bytes(const Adu& adu) {
    return ReplyAdu(adu, adu.pdu);
}

std::vector<uint8_t> ReadPdu(uint8_t function, uint16_t start, uint16_t count) {
    // High byte first, as Modbus sends its words: a start of 300 becomes 1, 44.
    return {function, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start & 0xFF),
            static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count & 0xFF)};
}

}  // namespace zorfr::gateway::test
