// Helpers for tests on real pty lines (see tests/tools/with_line.sh): the panel's end of a line as a COM
// port, the driver as a host drives it, and a stopwatch.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "tests/support/raw_record.h"

namespace zorfr::test {

// The value of a with_line.sh variable such as ZORFR_LINE1_COM, or "" outside with_line.sh.
std::string LineVariable(int line, const char* what);

// The other end of a line, opened as a COM port, acting as the panel.
class Peer {
  public:
    explicit Peer(int line);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Write(const std::string& bytes);
    // Up to count bytes, or fewer once nothing more came for the read timeout.
    std::string Read(size_t count);

  private:
    HANDLE handle_;
};

// The real zorfr.dll driven through ZorMain with one connection's byte-exact context.
class Host {
  public:
    static constexpr int32_t OPEN = 0, DISCONNECT = 11, CONNECT = 12, RECONFIGURE = 14;

    int32_t Call(int32_t function, void* params);
    int32_t Open(const std::string& device, int32_t ticks, uint16_t baud, uint16_t data_bits = 8,
                 uint16_t stop_bits = 0, uint16_t parity = 0);
    int32_t Reconfigure(const std::string& device, uint16_t baud);
    HANDLE Handle() const { return const_cast<void*>(context.GetPtr(layout::CTX_HANDLE)); }
    int32_t Enabled() const { return context.Get32(layout::CTX_ENABLED); }

    Raw<layout::CONTEXT> context;
};

bool IsOpenHandle(HANDLE handle);
// Handle values of this process that are open: Wine reuses a closed value at once and reports no handle
// count.
int OpenHandleCount();
DWORD ReplyTimeoutOf(HANDLE handle);
DWORD BytesWaiting(HANDLE handle);

class Stopwatch {
  public:
    Stopwatch();
    double Milliseconds() const;

  private:
    LARGE_INTEGER start_;
};

}  // namespace zorfr::test
