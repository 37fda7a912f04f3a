// The serial line: open, configure, close, reply timeout, purge, write, read. Nothing here logs; every
// failure is a status code. Timeouts at this interface are in ticks of 10 ms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/records.h"

namespace zorfr {

enum SerialStatus : int32_t {
    SERIAL_OK = 0,
    SERIAL_OPEN_FAILED = 1,
    SERIAL_SHORT_WRITE = 2,
    SERIAL_NO_STATE = 4,
    SERIAL_SET_STATE_FAILED = 5,
    SERIAL_IO_ERROR = 7,
};

using SerialHandle = void*;

// *handle receives whatever the system returned, even on failure (a failed open has already closed it).
SerialStatus SerialOpen(const char* device_name, const LineSettings& line, uint16_t line_flags,
                        SerialHandle* handle);
SerialStatus SerialClose(SerialHandle handle);
// Gives the previous reply timeout in ticks, or 0 on failure.
int32_t SerialSetReadTimeout(SerialHandle handle, int32_t ticks);
// Gives 0, or 1 if draining failed.
int32_t SerialPurgeInput(SerialHandle handle);
SerialStatus SerialWrite(SerialHandle handle, const void* bytes, uint32_t count, uint32_t* written);
SerialStatus SerialRead(SerialHandle handle, void* buffer, uint32_t count, uint32_t* received);

// Discards pending input, then writes the command; true only if every byte went out.
bool SendCommand(ConnectionContext& context, const void* bytes, uint32_t count);
// True only if exactly count bytes arrived within the reply timeout.
bool ReceiveReply(ConnectionContext& context, void* buffer, uint32_t count);
// The pause panels need before a read.
void PauseMilliseconds(uint32_t milliseconds);

}  // namespace zorfr
