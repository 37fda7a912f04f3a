// Ports on file descriptors (Linux): ttys, ptys and standard input, for this platform's port files.
#pragma once

#include <string>
#include <string_view>

#include "tools/sim/port.h"

namespace zorfr::sim {

class FdPort final : public Port {
  public:
    FdPort(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~FdPort() override;
    FdPort(const FdPort&) = delete;
    FdPort& operator=(const FdPort&) = delete;

    std::optional<std::size_t> Read(std::span<char> buffer, std::chrono::milliseconds timeout) override;
    bool Write(std::string_view bytes) override;
    void Offer(std::string_view bytes) override;
    std::string Error() const override { return error_; }

  private:
    std::nullopt_t Fail(std::string error);

    int fd_;
    bool owned_;
    std::string error_;
};

// Raw mode, the given speed and format, no flow control. A pty's refusal of the format (it keeps 8 data
// bits and no parity) is taken.
Refusal SetTty(int fd, const LineSettings& line);
// The same, and stale input and output discarded.
Refusal ConfigureTty(int fd, const LineSettings& line);

// What a tty is set to, as far as it shows it; none when it is no tty. A pty keeps 8 data bits and no
// parity bit, so its parity is what the parity check and odd/mark/space flags say (N when unchecked).
std::optional<LineSettings> TtySettings(int fd);

// "what: <strerror(errno)>"
std::string SystemError(std::string_view what);

}  // namespace zorfr::sim
