// The simulator's own pty pair (Linux). It holds the client's end open itself, so that the master never
// reads end-of-file when a client goes, and it watches that end for clients closing it: a client leaves
// its line settings on the pty, and a later client's request whose only change is the parity, which a pty
// cannot keep, changes nothing: tcsetattr reports that as EINVAL, and Wine fails to open the COM port. After
// each close the end is set back to the simulator's own settings (no parity check). Nothing is flushed then:
// a close may be seen late, when the next client is already talking.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

#include "tools/sim/platform/fd_port.h"

namespace zorfr::sim {
namespace {

class PtyPort final : public Port {
  public:
    PtyPort(int master, int client, int watch, const LineSettings& line)
        : master_(master, true), master_fd_(master), client_(client), watch_(watch), line_(line) {}
    ~PtyPort() override {
        close(watch_);
        close(client_);
    }
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Waits on the line and on the watch at once: the line is set back the moment a client closes it, long
    // before the next one can have started and opened it.
    std::optional<std::size_t> Read(std::span<char> buffer, std::chrono::milliseconds timeout) override {
        std::array<pollfd, 2> pollers{{{master_fd_, POLLIN, 0}, {watch_, POLLIN, 0}}};
        if (poll(pollers.data(), pollers.size(), static_cast<int>(timeout.count())) < 0 && errno != EINTR) {
            return master_.Read(buffer, std::chrono::milliseconds(0));
        }
        if (pollers[1].revents != 0 && ClientClosed()) {
            Reset();
        }
        return pollers[0].revents != 0 ? master_.Read(buffer, std::chrono::milliseconds(0))
                                       : std::optional<std::size_t>(0);
    }
    bool Write(std::string_view bytes) override { return master_.Write(bytes); }
    void Offer(std::string_view bytes) override { master_.Offer(bytes); }
    std::string Error() const override { return master_.Error(); }

    // The settings the simulator serves the line with, bar the parity a pty cannot keep.
    Refusal Reset() {
        LineSettings plain = line_;
        plain.parity = 'N';
        return SetTty(client_, plain);
    }

  private:
    bool ClientClosed() {
        alignas(inotify_event) std::array<char, sizeof(inotify_event) + NAME_MAX + 1> events{};
        bool closed = false;
        ssize_t got = 0;
        while ((got = read(watch_, events.data(), events.size())) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
                closed = closed || (event->mask & IN_CLOSE) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return closed;
    }

    FdPort master_;
    int master_fd_;
    int client_;
    int watch_;
    LineSettings line_;
};

}  // namespace

Result<PtyLine> OpenPtyLine(const LineSettings& line) {
    int master = -1;
    int client = -1;
    if (openpty(&master, &client, nullptr, nullptr, nullptr) != 0) {
        return Failure{SystemError("cannot open a pty pair")};
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(client, F_SETFD, FD_CLOEXEC);
    const std::string path = ttyname(client) != nullptr ? ttyname(client) : "";
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    auto port = std::make_unique<PtyPort>(master, client, watch, line);
    if (path.empty() || watch < 0 || inotify_add_watch(watch, path.c_str(), IN_CLOSE) < 0) {
        return Failure{SystemError("cannot watch the pty")};
    }
    if (Refusal refusal = port->Reset()) {
        return Failure{"cannot set up the pty: " + *refusal};
    }
    tcflush(client, TCIOFLUSH);
    return PtyLine{std::move(port), path};
}

}  // namespace zorfr::sim
