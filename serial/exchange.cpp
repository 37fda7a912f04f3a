#include "serial/serial_port.h"

namespace zorfr {

bool SendCommand(ConnectionContext& context, const void* bytes, uint32_t count) {
    const SerialHandle handle = context.port_handle;
    SerialPurgeInput(handle);  // a late answer to an earlier command must not pass for this one's reply
    uint32_t written = 0;
    return SerialWrite(handle, bytes, count, &written) == SERIAL_OK && written == count;
}

bool ReceiveReply(ConnectionContext& context, void* buffer, uint32_t count) {
    uint32_t received = 0;
    return SerialRead(context.port_handle, buffer, count, &received) == SERIAL_OK && received == count;
}

}  // namespace zorfr
