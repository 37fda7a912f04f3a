/*
 * Carries the gateway's TCP traffic over Winsock without blocking on a single client. Listen makes
 * the listening socket, WaitReadable waits until sockets have something to read, and Accept,
 * Receive and Send then do one step each and return at once. A call that would have blocked is
 * reported apart from a real error, whose WSA code ErrorText turns into words. The object must
 * live as long as its sockets are used, as it starts Winsock and shuts it down.
 */
#include "tools/gateway/network_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <cstring>

namespace zorfr::gateway {
namespace {

struct Known {
    int code;
    const char* name;
    const char* what;
};

// The codes a server meets, with what they mean for it; others are shown by number.
constexpr std::array<Known, 14> KNOWN = {{
    {WSAEACCES, "WSAEACCES", "the port is taken by another program, or needs rights this one lacks"},
    {WSAEADDRINUSE, "WSAEADDRINUSE", "another program listens on this port"},
    {WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL", "this PC has no such address"},
    {WSAECONNRESET, "WSAECONNRESET", "the client reset the connection"},
    {WSAECONNABORTED, "WSAECONNABORTED", "the connection was aborted on this side"},
    {WSAENOTCONN, "WSAENOTCONN", "the socket is not connected"},
    {WSAESHUTDOWN, "WSAESHUTDOWN", "the connection was shut down"},
    {WSAETIMEDOUT, "WSAETIMEDOUT", "the connection timed out"},
    {WSAENETDOWN, "WSAENETDOWN", "the network is down"},
    {WSAENOBUFS, "WSAENOBUFS", "no buffer space"},
    {WSAEMFILE, "WSAEMFILE", "too many sockets open"},
    {WSAEINVAL, "WSAEINVAL", "invalid argument"},
    {WSAENOTSOCK, "WSAENOTSOCK", "not a socket"},
    {WSASYSNOTREADY, "WSASYSNOTREADY", "the network subsystem is not ready"},
}};

SOCKET Raw(SocketHandle handle) {
    return static_cast<SOCKET>(handle);
}

bool NonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

// The error code is read first, since closesocket may replace it. The half-made socket is closed
// here, so a failed step in Listen leaves nothing open.
Failure ListenFailure(const WinsockNetwork& net, const std::string& step, const IpAddress& address,
                      uint16_t port, SOCKET s) {
    const int code = WSAGetLastError();
    if (s != INVALID_SOCKET) {
        closesocket(s);
    }
    return Failure{"cannot listen on " + EndpointText(address, port) + " (" + step +
                   "): " + net.ErrorText(code)};
}

// IPv4 addresses and the ports are turned from network to host order; IPv6 bytes are kept as they
// arrive. An IPv4 client of a [::] listener takes the IPv6 path, as ::ffff:a.b.c.d.
Peer PeerOf(const sockaddr_storage& from) {
    if (from.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(from);
        return {IpAddress::V4(ntohl(v4.sin_addr.s_addr)), ntohs(v4.sin_port)};
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(from);
    Peer peer;
    std::memcpy(peer.address.bytes.data(), &v6.sin6_addr, peer.address.bytes.size());
    peer.port = ntohs(v6.sin6_port);
    return peer;
}

}  // namespace

WinsockNetwork::WinsockNetwork() {
    WSADATA data;
    // WSAStartup returns its error itself: WSAGetLastError cannot be relied on before Winsock
    // runs. The constructor does not throw, so startup_error() is to be checked before use.
    const int code = WSAStartup(MAKEWORD(2, 2), &data);
    if (code != 0) {
        startup_error_ = "Winsock did not start: " + ErrorText(code);
    }
}

WinsockNetwork::~WinsockNetwork() {
    // WSACleanup may only pair with a WSAStartup that succeeded.
    if (startup_error_.empty()) {
        WSACleanup();
    }
}

std::string WinsockNetwork::ErrorText(int code) const {
    // WSAEADDRINUSE gives "WSAEADDRINUSE (10048): another program listens on this port".
    for (const Known& known : KNOWN) {
        if (known.code == code) {
            return std::string(known.name) + " (" + std::to_string(code) + "): " + known.what;
        }
    }
    return "Winsock error " + std::to_string(code);
}

Result<SocketHandle> WinsockNetwork::Listen(const IpAddress& address, uint16_t port) {
    const bool v4 = address.v4();
    SOCKET s = socket(v4 ? AF_INET : AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return ListenFailure(*this, "socket", address, port, s);
    }
    // The port is this program's alone: with SO_REUSEADDR (libmodbus's choice) another socket could take it.
    BOOL exclusive = TRUE;
    // This must come before bind to have an effect.
    if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive) != 0) {
        return ListenFailure(*this, "exclusive use", address, port, s);
    }
    sockaddr_storage where{};
    int length = 0;
    if (v4) {
        auto& in = reinterpret_cast<sockaddr_in&>(where);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(address.ipv4());
        length = sizeof in;
    } else {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(where);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        std::memcpy(&in6.sin6_addr, address.bytes.data(), address.bytes.size());
        length = sizeof in6;
        // [::] serves IPv4 clients too (as mapped addresses), so one allow-list covers both families.
        DWORD v6_only = address.any() ? 0 : 1;
        // Windows turns IPV6_V6ONLY on by default, so [::] needs it cleared, and before bind.
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6_only), sizeof v6_only);
    }
    if (bind(s, reinterpret_cast<const sockaddr*>(&where), length) != 0) {
        return ListenFailure(*this, "bind", address, port, s);
    }
    // The listener is non-blocking because a client can vanish between select and accept, and a
    // blocking accept would then wait for the next one.
    if (listen(s, SOMAXCONN) != 0 || !NonBlocking(s)) {
        return ListenFailure(*this, "listen", address, port, s);
    }
    return static_cast<SocketHandle>(s);
}

Accepted WinsockNetwork::Accept(SocketHandle listener) {
    sockaddr_storage peer{};
    int length = sizeof peer;
    const SOCKET s = accept(Raw(listener), reinterpret_cast<sockaddr*>(&peer), &length);
    if (s == INVALID_SOCKET) {
        const int code = WSAGetLastError();
        // A client that reset before it was taken is no fault of the listener: the next may be waiting.
        const bool gone = code == WSAECONNRESET || code == WSAENOTCONN || code == WSAECONNABORTED;
        // WSAEWOULDBLOCK only says that no client is waiting, so it becomes code 0; a client that
        // is gone keeps its code, with the last field true.
        return {false, 0, {}, code == WSAEWOULDBLOCK ? 0 : code, gone};
    }
    if (!NonBlocking(s)) {
        const int code = WSAGetLastError();
        // The caller gets no handle on failure, so the client's socket is closed here.
        closesocket(s);
        return {false, 0, {}, code};
    }
    // Answers are small and must go at once.
    BOOL no_delay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
    return {true, static_cast<SocketHandle>(s), PeerOf(peer), 0};
}

// Three outcomes carry no bytes: {0, false, 0} is the peer's orderly close, {0, true, 0} means
// nothing has arrived yet, and {0, false, code} is an error.
Transfer WinsockNetwork::Receive(SocketHandle socket, uint8_t* data, std::size_t size) {
    const int got = recv(Raw(socket), reinterpret_cast<char*>(data), static_cast<int>(size), 0);
    if (got >= 0) {
        return {static_cast<std::size_t>(got), false, 0};
    }
    const int code = WSAGetLastError();
    return {0, code == WSAEWOULDBLOCK, code == WSAEWOULDBLOCK ? 0 : code};
}

// A non-blocking send may take only part of the data: if 120 of 300 bytes went, the other 180 are
// still the caller's to send.
Transfer WinsockNetwork::Send(SocketHandle socket, const uint8_t* data, std::size_t size) {
    const int sent = send(Raw(socket), reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
    if (sent >= 0) {
        return {static_cast<std::size_t>(sent), false, 0};
    }
    const int code = WSAGetLastError();
    return {0, code == WSAEWOULDBLOCK, code == WSAEWOULDBLOCK ? 0 : code};
}

void WinsockNetwork::Close(SocketHandle socket) {
    closesocket(Raw(socket));
}

std::vector<SocketHandle> WinsockNetwork::WaitReadable(const std::vector<SocketHandle>& sockets,
                                                       int timeout_ms) {
    fd_set readable;
    FD_ZERO(&readable);
    for (const SocketHandle s : sockets) {
        FD_SET(Raw(s), &readable);
    }
    // 1500 ms becomes 1 s and 500000 microseconds.
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    std::vector<SocketHandle> ready;
    // Winsock's select fails at once when it has no sockets, which would turn a waiting loop into
    // a busy one; Sleep keeps the pause.
    if (sockets.empty()) {
        Sleep(static_cast<DWORD>(timeout_ms));
        return ready;
    }
    // Zero is a timeout and a negative result a failure; both give an empty list. Winsock ignores
    // the first argument.
    if (select(0, &readable, nullptr, nullptr, &timeout) <= 0) {
        return ready;
    }
    // select has left only the ready sockets in the set; they are returned in the caller's order.
    for (const SocketHandle s : sockets) {
        if (FD_ISSET(Raw(s), &readable)) {
            ready.push_back(s);
        }
    }
    return ready;
}

}  // namespace zorfr::gateway
