// Placeholder until the serial layer lands.
#include "serial/serial_port.h"

namespace zorfr {

SerialStatus SerialOpen(const char*, const LineSettings&, uint16_t, SerialHandle* handle) {
    *handle = nullptr;
    return SERIAL_OPEN_FAILED;
}
SerialStatus SerialClose(SerialHandle) { return SERIAL_OK; }
int32_t SerialSetReadTimeout(SerialHandle, int32_t) { return 0; }
int32_t SerialPurgeInput(SerialHandle) { return 0; }
SerialStatus SerialWrite(SerialHandle, const void*, uint32_t, uint32_t*) { return SERIAL_IO_ERROR; }
SerialStatus SerialRead(SerialHandle, void*, uint32_t, uint32_t*) { return SERIAL_IO_ERROR; }

}  // namespace zorfr
