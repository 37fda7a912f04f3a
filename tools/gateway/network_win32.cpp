#include "tools/gateway/network_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>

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

Failure ListenFailure(const WinsockNetwork& net, const std::string& step, uint32_t ipv4, uint16_t port,
                      SOCKET s) {
    const int code = WSAGetLastError();
    if (s != INVALID_SOCKET) {
        closesocket(s);
    }
    return Failure{"cannot listen on " + AddressText(ipv4) + ":" + std::to_string(port) + " (" + step +
                   "): " + net.ErrorText(code)};
}

}  // namespace

WinsockNetwork::WinsockNetwork() {
    WSADATA data;
    const int code = WSAStartup(MAKEWORD(2, 2), &data);
    if (code != 0) {
        startup_error_ = "Winsock did not start: " + ErrorText(code);
    }
}

WinsockNetwork::~WinsockNetwork() {
    if (startup_error_.empty()) {
        WSACleanup();
    }
}

std::string WinsockNetwork::ErrorText(int code) const {
    for (const Known& known : KNOWN) {
        if (known.code == code) {
            return std::string(known.name) + " (" + std::to_string(code) + "): " + known.what;
        }
    }
    return "Winsock error " + std::to_string(code);
}

Result<SocketHandle> WinsockNetwork::Listen(uint32_t ipv4, uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return ListenFailure(*this, "socket", ipv4, port, s);
    }
    // The port is this program's alone: with SO_REUSEADDR (libmodbus's choice) another socket could take it.
    BOOL exclusive = TRUE;
    if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive) != 0) {
        return ListenFailure(*this, "exclusive use", ipv4, port, s);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ipv4);
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return ListenFailure(*this, "bind", ipv4, port, s);
    }
    if (listen(s, SOMAXCONN) != 0 || !NonBlocking(s)) {
        return ListenFailure(*this, "listen", ipv4, port, s);
    }
    return static_cast<SocketHandle>(s);
}

Accepted WinsockNetwork::Accept(SocketHandle listener) {
    sockaddr_in peer{};
    int length = sizeof peer;
    const SOCKET s = accept(Raw(listener), reinterpret_cast<sockaddr*>(&peer), &length);
    if (s == INVALID_SOCKET) {
        const int code = WSAGetLastError();
        // A client that reset before it was taken is no fault of the listener: the next may be waiting.
        const bool gone = code == WSAECONNRESET || code == WSAENOTCONN || code == WSAECONNABORTED;
        return {false, 0, {}, code == WSAEWOULDBLOCK ? 0 : code, gone};
    }
    if (!NonBlocking(s)) {
        const int code = WSAGetLastError();
        closesocket(s);
        return {false, 0, {}, code};
    }
    // Answers are small and must go at once.
    BOOL no_delay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
    return {true, static_cast<SocketHandle>(s), {ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)}, 0};
}

Transfer WinsockNetwork::Receive(SocketHandle socket, uint8_t* data, std::size_t size) {
    const int got = recv(Raw(socket), reinterpret_cast<char*>(data), static_cast<int>(size), 0);
    if (got >= 0) {
        return {static_cast<std::size_t>(got), false, 0};
    }
    const int code = WSAGetLastError();
    return {0, code == WSAEWOULDBLOCK, code == WSAEWOULDBLOCK ? 0 : code};
}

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
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    std::vector<SocketHandle> ready;
    if (sockets.empty()) {
        Sleep(static_cast<DWORD>(timeout_ms));
        return ready;
    }
    if (select(0, &readable, nullptr, nullptr, &timeout) <= 0) {
        return ready;
    }
    for (const SocketHandle s : sockets) {
        if (FD_ISSET(Raw(s), &readable)) {
            ready.push_back(s);
        }
    }
    return ready;
}

}  // namespace zorfr::gateway
