// The gateway's narrow seam to the system's sockets: every Winsock call is behind it (network_win32.cpp),
// so the server's logic runs against a fake in the tests. Sockets are non-blocking.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/result.h"

namespace zorfr::gateway {

using tools::Failure;
using tools::Result;

using SocketHandle = uintptr_t;

// An address of either family. An IPv4 address is held as IPv4-mapped IPv6 (::ffff:a.b.c.d), the form a
// dual-stack socket gives it in, so comparisons and the allow-list need no second form.
struct IpAddress {
    std::array<uint8_t, 16> bytes{};

    static IpAddress V4(uint32_t host_order);
    bool v4() const;        // IPv4-mapped
    uint32_t ipv4() const;  // host order; v4() only
    bool any() const;       // 0.0.0.0 or ::
    bool loopback() const;  // 127.0.0.0/8 or ::1
    bool operator==(const IpAddress&) const = default;
};
constexpr uint32_t LOOPBACK_V4 = 0x7F000001;

// An allowed network: the address's first `prefix` bits (an IPv4 rule's counting the mapping's 96).
struct AllowRule {
    IpAddress network;
    int prefix = 128;
};
bool Matches(const AllowRule& rule, const IpAddress& address);

struct Peer {
    IpAddress address;
    uint16_t port = 0;
};
std::string AddressText(const IpAddress& address);                  // "127.0.0.1", "::1"
std::string EndpointText(const IpAddress& address, uint16_t port);  // "127.0.0.1:502", "[::1]:502"
std::string PeerText(const Peer& peer);                             // "127.0.0.1:50412"

struct Accepted {
    bool ok = false;  // false with error 0: nobody waits
    SocketHandle handle = 0;
    Peer peer;
    int error = 0;
    bool gone = false;  // not ok: that client went before it was taken (a reset); others may still wait
};

struct Transfer {
    std::size_t bytes = 0;  // moved; 0 with neither flag: the peer closed the connection
    bool would_block = false;
    int error = 0;  // the system's code, nonzero when the call failed
};

class Network {
  public:
    virtual ~Network() = default;
    // A listening socket of this program's alone (exclusive use of the port).
    virtual Result<SocketHandle> Listen(const IpAddress& address, uint16_t port) = 0;
    virtual Accepted Accept(SocketHandle listener) = 0;
    virtual Transfer Receive(SocketHandle socket, uint8_t* data, std::size_t size) = 0;
    virtual Transfer Send(SocketHandle socket, const uint8_t* data, std::size_t size) = 0;
    virtual void Close(SocketHandle socket) = 0;
    // The sockets among `sockets` that can be read (or accepted on) now, waiting at most timeout_ms.
    virtual std::vector<SocketHandle> WaitReadable(const std::vector<SocketHandle>& sockets,
                                                   int timeout_ms) = 0;
    // "WSAECONNRESET (10054): the client reset the connection"
    virtual std::string ErrorText(int code) const = 0;
};

}  // namespace zorfr::gateway
