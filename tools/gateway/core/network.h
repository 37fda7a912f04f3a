// The gateway's narrow seam to the system's sockets: every Winsock call is behind it (network_win32.cpp),
// so the server's logic runs against a fake in the tests. Sockets are non-blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/result.h"

namespace zorfr::gateway {

using tools::Failure;
using tools::Result;

using SocketHandle = uintptr_t;

struct Peer {
    uint32_t ipv4 = 0;  // host order
    uint16_t port = 0;
};
std::string AddressText(uint32_t ipv4);  // "127.0.0.1"
std::string PeerText(const Peer& peer);  // "127.0.0.1:50412"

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
    virtual Result<SocketHandle> Listen(uint32_t ipv4, uint16_t port) = 0;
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
