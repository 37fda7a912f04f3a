// A COM port a test opens for itself: the panel's end of a line, the simulator's control line, or a second
// handle on the port the driver has open (Wine allows it) to see and settle what waits on that line. The
// handle is closed when the port goes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zorfr::test {

class ComPort {
  public:
    // Opens `device` as CreateFileA names it and leaves its timeouts as they are (a second handle on the
    // driver's port must not change the driver's).
    explicit ComPort(const std::string& device);
    // The same, and a read gives up after `read_timeout_ms` with what came by then (a fresh handle has no
    // timeout at all: a missing answer would hang the test). Not open when the timeout is refused.
    ComPort(const std::string& device, DWORD read_timeout_ms);
    ~ComPort();
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return handle_; }
    // False when not all of `bytes` went out.
    bool Write(std::string_view bytes);
    // What one read gives, at most `most` bytes: "" on a timeout with nothing come, or when the read fails.
    std::string ReadSome(size_t most);
    // Bytes waiting in the port's input; -1 when the port cannot tell.
    int Waiting() const;
    // Drops what waits in the port's input.
    void DiscardInput();

  private:
    HANDLE handle_;
};

}  // namespace zorfr::test
