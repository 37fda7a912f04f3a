// The network seam on Winsock 2: non-blocking sockets, select() for readiness, errors by their WSA codes.
#pragma once

#include "tools/gateway/core/network.h"

namespace zorfr::gateway {

class WinsockNetwork : public Network {
  public:
    WinsockNetwork();
    ~WinsockNetwork() override;
    WinsockNetwork(const WinsockNetwork&) = delete;
    WinsockNetwork& operator=(const WinsockNetwork&) = delete;

    // Why Winsock did not start; empty when it did.
    const std::string& startup_error() const { return startup_error_; }

    Result<SocketHandle> Listen(const IpAddress& address, uint16_t port) override;
    Accepted Accept(SocketHandle listener) override;
    Transfer Receive(SocketHandle socket, uint8_t* data, std::size_t size) override;
    Transfer Send(SocketHandle socket, const uint8_t* data, std::size_t size) override;
    void Close(SocketHandle socket) override;
    std::vector<SocketHandle> WaitReadable(const std::vector<SocketHandle>& sockets, int timeout_ms) override;
    std::string ErrorText(int code) const override;

  private:
    std::string startup_error_;
};

}  // namespace zorfr::gateway
