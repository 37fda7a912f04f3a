#include "serial/serial_port.h"

#include <algorithm>
#include <cstring>

#include "serial/win32_api.h"

namespace zorfr {
namespace {

constexpr DWORD DCB_LENGTH = 28;
constexpr DWORD OPEN_REPLY_TIMEOUT_MS = 1000;
constexpr DWORD QUEUE_SIZE = 1200;
constexpr int32_t MS_PER_TICK = 10;
// Windows serial drivers and Wine read a reply timeout of 2^31 ms and more as "return at once".
constexpr uint64_t LONGEST_TIMEOUT_MS = 0x7FFFFFFF;
constexpr int32_t DRAIN_TICKS = 5;
constexpr DWORD DRAIN_CHUNK = 512;
// 8 KiB, far more than a panel line holds unasked: a device that never stops sending cannot hold a request.
constexpr int MOST_DRAIN_READS = 16;
constexpr uint32_t LARGEST_READ = 65535;
constexpr char NULL_DEVICE[] = "NUL";

// A modem-line control chosen by the first rule whose mask meets the line flags.
struct LineRule {
    uint16_t mask;
    DWORD control;
};

// Order is priority: flags 0x8001 meet both masks, and the first gives DTR_CONTROL_ENABLE.
constexpr LineRule DTR_RULES[] = {
    {0x0101, DTR_CONTROL_ENABLE},
    {0x8000, DTR_CONTROL_HANDSHAKE},
};
constexpr LineRule RTS_RULES[] = {
    {0x0202, RTS_CONTROL_ENABLE},
    {0x1000, RTS_CONTROL_HANDSHAKE},
    {0x2000, RTS_CONTROL_TOGGLE},
};

template <size_t N>
DWORD PickControl(const LineRule (&rules)[N], uint16_t line_flags, DWORD otherwise) {
    const auto* hit =
        std::find_if(rules, rules + N, [&](const LineRule& r) { return (line_flags & r.mask) != 0; });
    return hit != rules + N ? hit->control : otherwise;
}

BYTE LowByte(uint16_t value) {
    return static_cast<BYTE>(value & 0xFF);
}

void ApplyLine(DCB& dcb, const LineSettings& line, uint16_t line_flags) {
    dcb.BaudRate = line.baud;
    dcb.fBinary = 1;
    dcb.fParity = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fAbortOnError = 0;
    dcb.fDtrControl = PickControl(DTR_RULES, line_flags, DTR_CONTROL_DISABLE) & 3u;
    dcb.fRtsControl = PickControl(RTS_RULES, line_flags, RTS_CONTROL_DISABLE) & 3u;
    dcb.ByteSize = LowByte(line.data_bits);
    dcb.StopBits = LowByte(line.stop_bits);
    dcb.Parity = LowByte(line.parity);
}

SerialStatus ConfigureLine(HANDLE handle, const LineSettings& line, uint16_t line_flags) {
    const Win32Api& api = Platform();
    DCB dcb{};
    dcb.DCBlength = DCB_LENGTH;
    // Reading the current state first keeps the driver's values for the DCB fields ApplyLine
    // leaves alone.
    if (!api.GetCommState(handle, &dcb)) {
        return SERIAL_NO_STATE;
    }
    // Only the total read constant is set: a read waits up to 1000 ms whatever its length, and
    // writes have no timeout.
    COMMTIMEOUTS timeouts{0, 0, OPEN_REPLY_TIMEOUT_MS, 0, 0};
    // A port whose timeouts cannot be set is one that did not open: the statuses' values are fixed and
    // have none of their own for it.
    if (!api.SetCommTimeouts(handle, &timeouts)) {
        return SERIAL_OPEN_FAILED;
    }
    ApplyLine(dcb, line, line_flags);
    if (!api.SetCommState(handle, &dcb)) {
        return SERIAL_SET_STATE_FAILED;
    }
    // Queue sizes are only a recommendation to the driver, so a refusal does not fail the open.
    api.SetupComm(handle, QUEUE_SIZE, QUEUE_SIZE);
    return SERIAL_OK;
}

DWORD TicksToMilliseconds(int32_t ticks) {
    // Widened before multiplying: 300,000,000 ticks make 3,000,000,000 ms, beyond int32_t, and are
    // then capped at 2,147,483,647. A negative count would also end at the cap, so callers pass
    // positive ticks.
    const uint64_t ms = static_cast<uint64_t>(ticks) * MS_PER_TICK;
    return static_cast<DWORD>(std::min(ms, LONGEST_TIMEOUT_MS));
}

// Reads until a read comes back short, or MOST_DRAIN_READS times; false if the system refused one.
bool DrainInput(HANDLE handle) {
    uint8_t scratch[DRAIN_CHUNK];
    BOOL ok = FALSE;
    DWORD got = 0;
    int reads = 0;
    do {
        got = 0;
        // A short read means the line went quiet until the timeout, so the caller sets a brief one
        // first; exactly 512 bytes may leave more waiting.
        ok = Platform().ReadFile(handle, scratch, DRAIN_CHUNK, &got, nullptr);
    } while (ok && got == DRAIN_CHUNK && ++reads < MOST_DRAIN_READS);
    return ok;
}

}  // namespace

SerialStatus SerialOpen(const char* device_name, const LineSettings& line, uint16_t line_flags,
                        SerialHandle* handle) {
    const Win32Api& api = Platform();
    *handle = api.CreateFileA(device_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*handle == INVALID_HANDLE_VALUE) {
        return SERIAL_OPEN_FAILED;
    }
    // The null device stands in for a panel line; it has no line state to set.
    if (std::strcmp(device_name, NULL_DEVICE) == 0) {
        return SERIAL_OK;
    }
    const SerialStatus status = ConfigureLine(*handle, line, line_flags);
    if (status != SERIAL_OK) {
        // The caller must not close the handle after a failure, though *handle still holds its old
        // value.
        api.CloseHandle(*handle);
    }
    return status;
}

SerialStatus SerialClose(SerialHandle handle) {
    return Platform().CloseHandle(handle) ? SERIAL_OK : SERIAL_IO_ERROR;
}

// A non-positive request is ignored: it would mean waiting forever or for an absurd time.
int32_t SerialSetReadTimeout(SerialHandle handle, int32_t ticks) {
    const Win32Api& api = Platform();
    COMMTIMEOUTS timeouts{};
    if (!api.GetCommTimeouts(handle, &timeouts)) {
        return 0;
    }
    const DWORD previous = timeouts.ReadTotalTimeoutConstant;
    if (ticks > 0 && TicksToMilliseconds(ticks) != previous) {
        timeouts.ReadTotalTimeoutConstant = TicksToMilliseconds(ticks);
        if (!api.SetCommTimeouts(handle, &timeouts)) {
            return 0;
        }
    }
    return static_cast<int32_t>(previous / MS_PER_TICK);
}

int32_t SerialPurgeInput(SerialHandle handle) {
    DWORD errors = 0;
    COMSTAT status{};
    // ClearCommError also reports the queued byte count, so an empty queue costs one call and no
    // 50 ms wait. If it fails, the drain is tried anyway.
    if (Platform().ClearCommError(handle, &errors, &status) && status.cbInQue == 0) {
        return 0;
    }
    const int32_t previous = SerialSetReadTimeout(handle, DRAIN_TICKS);
    const bool drained = DrainInput(handle);
    // Zero gives no timeout to restore, and SerialSetReadTimeout would ignore it as a request.
    if (previous != 0) {
        SerialSetReadTimeout(handle, previous);
    }
    return drained ? 0 : 1;
}

SerialStatus SerialWrite(SerialHandle handle, const void* bytes, uint32_t count, uint32_t* written) {
    DWORD done = 0;
    if (!Platform().WriteFile(handle, bytes, count, &done, nullptr)) {
        return SERIAL_IO_ERROR;
    }
    if (written != nullptr) {
        *written = done;
    }
    return done == count ? SERIAL_OK : SERIAL_SHORT_WRITE;
}

// ReadFile may return part of the reply, so the loop asks for the rest, each time with a fresh
// reply timeout. If 8 of 20 bytes come and then nothing, the result is SERIAL_IO_ERROR with
// *received at 8. A count of 0 also ends in SERIAL_IO_ERROR, as nothing can arrive.
SerialStatus SerialRead(SerialHandle handle, void* buffer, uint32_t count, uint32_t* received) {
    if (received != nullptr) {
        *received = 0;
    }
    uint32_t total = 0;
    do {
        DWORD got = 0;
        const DWORD ask = std::min(count - total, LARGEST_READ);
        if (!Platform().ReadFile(handle, static_cast<uint8_t*>(buffer) + total, ask, &got, nullptr) ||
            got == 0) {
            return SERIAL_IO_ERROR;  // refused, or the reply timeout ran out before anything came
        }
        total += got;
        if (received != nullptr) {
            *received = total;
        }
    } while (total < count);
    return SERIAL_OK;
}

}  // namespace zorfr
