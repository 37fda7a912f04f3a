// Placeholder until the serial layer lands.
#include "serial/serial_port.h"

namespace zorfr {

bool SendCommand(ConnectionContext&, const void*, uint32_t) { return false; }
bool ReceiveReply(ConnectionContext&, void*, uint32_t) { return false; }
void PauseMilliseconds(uint32_t) {}

}  // namespace zorfr
