// The simulator's own pty pair (Linux). It holds the client's end open itself, so that the master never
// reads end-of-file when a client goes, and it watches that end for clients closing it: a client leaves
// its line settings on the pty, and a later client's request whose only change is the parity, which a pty
// cannot keep, changes nothing: tcsetattr reports that as EINVAL, and Wine fails to open the COM port. After
// each close the end is set back to the simulator's own settings (no parity check). Nothing is flushed then:
// a close may be seen late, when the next client is already talking. A client whose settings differ from
// the panels' (another baud rate, say) has what passes both ways garbled as a real line would garble it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "tools/sim/misread.h"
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
        if (pollers[0].revents == 0) {
            return std::optional<std::size_t>(0);
        }
        const std::optional<std::size_t> got = master_.Read(buffer, std::chrono::milliseconds(0));
        const std::optional<LineSettings> client = Mismatched();
        if (!got || *got == 0 || !client) {
            return got;
        }
        // The panels read the client's characters at their own settings.
        const Misread read = MisreadBytes(std::string_view(buffer.data(), *got), *client, line_);
        const std::size_t kept = std::min(read.bytes.size(), buffer.size());
        std::copy_n(read.bytes.begin(), kept, buffer.begin());
        return kept;
    }
    bool Write(std::string_view bytes) override { return master_.Write(AsTheClientReads(bytes)); }
    void Offer(std::string_view bytes) override { master_.Offer(AsTheClientReads(bytes)); }
    std::string Error() const override { return master_.Error(); }

    // The settings the simulator serves the line with, bar the parity a pty cannot keep.
    Refusal Reset() {
        LineSettings plain = line_;
        plain.parity = 'N';
        return SetTty(client_, plain);
    }

  private:
    // The settings the client set, when a real line would garble what passes between it and the panels:
    // another baud rate or stop bits, or a parity the pty shows that differs (a pty shows no parity bit,
    // so N there says nothing). Said once each time it changes.
    std::optional<LineSettings> Mismatched() {
        const std::optional<LineSettings> client = TtySettings(client_);
        const bool parity_differs =
            client && client->parity != 'N' && line_.parity != 'N' && client->parity != line_.parity;
        const bool mismatch =
            client && client->baud > 0 &&
            (client->baud != line_.baud || client->stop_bits != line_.stop_bits || parity_differs);
        const std::string said = mismatch ? std::to_string(client->baud) + " " + FormatName(*client) : "";
        if (said != said_) {
            const std::string text = mismatch
                                         ? "the client set the line to " + said + "; the panels are at " +
                                               std::to_string(line_.baud) + " " + FormatName(line_) +
                                               ": each side reads the other's characters garbled"
                                         : "the client's line settings match the panels' again";
            std::fprintf(stderr, "zorfr-sim: %s\n", text.c_str());
            said_ = said;
        }
        return mismatch ? client : std::nullopt;
    }

    std::string AsTheClientReads(std::string_view bytes) {
        const std::optional<LineSettings> client = Mismatched();
        return client ? MisreadBytes(bytes, line_, *client).bytes : std::string(bytes);
    }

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
    std::string said_;  // the mismatch last said, empty when none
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
