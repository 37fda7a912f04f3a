// Answers built and sent by libmodbus (modbus_reply, modbus_reply_exception) on the client's own socket,
// from a mapping that holds exactly the span asked for. The gateway checks every request before: libmodbus
// 3.1.6 answers a bad count by sleeping its response timeout and flushing the socket, which would stall
// every client, and knows nothing of units or of device identification (sent here as framed by the core).
#pragma once

#include "tools/gateway/core/modbus_server.h"

struct _modbus;

namespace zorfr::gateway {

class LibmodbusReplier : public Replier {
  public:
    explicit LibmodbusReplier(Network& network);
    ~LibmodbusReplier() override;
    LibmodbusReplier(const LibmodbusReplier&) = delete;
    LibmodbusReplier& operator=(const LibmodbusReplier&) = delete;

    bool ok() const { return context_ != nullptr; }
    bool Send(SocketHandle socket, const Adu& request, const Answer& answer) override;

  private:
    Network& network_;
    _modbus* context_;
};

// libmodbus's version, as the DLL beside the program says it ("3.1.6").
std::string LibmodbusVersion();

}  // namespace zorfr::gateway
