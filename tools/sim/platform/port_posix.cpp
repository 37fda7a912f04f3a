// Linux ttys (and standard input) for the simulator.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/sim/platform/fd_port.h"

namespace zorfr::sim {
namespace {

struct Speed {
    int baud;
    speed_t code;
};

// Searched both ways: by baud when a line is set, by code when one is read back. The codes are
// termios constants, not the rates themselves, so neither can stand in for the other.
constexpr std::array<Speed, 19> SPEEDS = {{
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
}};

// A rate missing from the table gives none, which SetTty turns into a refusal before it touches
// the tty.
std::optional<speed_t> SpeedCode(int baud) {
    for (const Speed& speed : SPEEDS) {
        if (speed.baud == baud) {
            return speed.code;
        }
    }
    return std::nullopt;
}

// CMSPAR changes what PARODD means: with it the parity bit is fixed, at mark when PARODD is set
// and at space when it is clear. Any letter but E, O, M and S gives no parity.
tcflag_t ParityFlags(char parity) {
    switch (parity) {
        case 'E':
            return PARENB;
        case 'O':
            return PARENB | PARODD;
        case 'M':
            return PARENB | PARODD | CMSPAR;
        case 'S':
            return PARENB | CMSPAR;
        default:
            return 0;
    }
}

// The inverse of ParityFlags, except that INPCK alone also counts as parity: with PARENB clear but
// INPCK and PARODD set, the answer is 'O'.
char ParityOf(tcflag_t cflag, tcflag_t iflag) {
    if ((cflag & PARENB) == 0 && (iflag & INPCK) == 0) {
        return 'N';
    }
    const bool odd = (cflag & PARODD) != 0;
    return (cflag & CMSPAR) != 0 ? (odd ? 'M' : 'S') : (odd ? 'O' : 'E');
}

// data_bits must be 5 to 8, since it is used as an index unchecked: 7 gives index 2, CS7.
tcflag_t SizeFlag(int data_bits) {
    constexpr std::array<tcflag_t, 4> SIZES = {CS5, CS6, CS7, CS8};
    return SIZES[static_cast<std::size_t>(data_bits - 5)];
}

termios RawSettings(termios settings, speed_t speed, const LineSettings& line) {
    cfmakeraw(&settings);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    // The old bits must go before new ones are ORed in. cfmakeraw leaves CS8, and CS8 | CS7 is
    // still CS8, so 7 data bits would never take effect.
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a missing carrier neither blocks nor hangs up the
    // port; CREAD enables the receiver.
    settings.c_cflag |= CLOCAL | CREAD | SizeFlag(line.data_bits) | ParityFlags(line.parity);
    settings.c_cflag |= line.stop_bits == 2 ? CSTOPB : 0;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // With both at zero a read returns at once with whatever is there; the waiting is left to poll
    // in FdPort::Read.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return settings;
}

// A pty forces 8 data bits and no parity, and refuses a change that only asks for those; what it did
// take is all that can be had from it.
bool TookAllButSizeAndParity(const termios& wanted, const termios& got) {
    // Left out of the comparison: a pty asked for 7E1 that stays at 8N1 passes, but one that
    // dropped a second stop bit or the speed does not.
    constexpr tcflag_t FORCED = CSIZE | PARENB | PARODD | CMSPAR;
    return (wanted.c_cflag & ~FORCED) == (got.c_cflag & ~FORCED) && wanted.c_iflag == got.c_iflag &&
           wanted.c_oflag == got.c_oflag && wanted.c_lflag == got.c_lflag &&
           cfgetospeed(&wanted) == cfgetospeed(&got);
}

}  // namespace

std::string SystemError(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

FdPort::~FdPort() {
    if (owned_) {
        close(fd_);
    }
}

// A count is data, 0 means nothing yet and the caller may try again, and none means the port has
// failed or ended, with the reason in Error().
std::optional<std::size_t> FdPort::Read(std::span<char> buffer, std::chrono::milliseconds timeout) {
    pollfd poller{fd_, POLLIN, 0};
    // A hang-up or error also counts as ready, though only POLLIN is asked for, so the read below
    // runs and finds the cause.
    const int ready = poll(&poller, 1, static_cast<int>(timeout.count()));
    if (ready < 0) {
        return errno == EINTR ? std::optional<std::size_t>(0) : Fail(SystemError("poll"));
    }
    if (ready == 0) {
        return 0;
    }
    const ssize_t got = read(fd_, buffer.data(), buffer.size());
    if (got > 0) {
        return static_cast<std::size_t>(got);
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return 0;
    }
    return Fail(got == 0 ? std::string("end of input") : SystemError("read"));
}

// write may take only part: if 4 of 10 bytes go, the loop sends the remaining 6. On failure,
// earlier parts may already be out.
bool FdPort::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = write(fd_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            error_ = SystemError("write");
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Non-blocking for this write only: what the line cannot take now is dropped.
void FdPort::Offer(std::string_view bytes) {
    const int flags = fcntl(fd_, F_GETFL);
    fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    while (!bytes.empty()) {
        const ssize_t put = write(fd_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A full line ends up here as EAGAIN. Other errors stop the loop as well, and error_ is
        // left as it was.
        if (put <= 0) {
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    // Write treats EAGAIN as a failure, so the old flags have to be back before it is next called.
    fcntl(fd_, F_SETFL, flags);
}

std::nullopt_t FdPort::Fail(std::string error) {
    error_ = std::move(error);
    return std::nullopt;
}

Refusal SetTty(int fd, const LineSettings& line) {
    const std::optional<speed_t> speed = SpeedCode(line.baud);
    if (!speed) {
        return "baud " + std::to_string(line.baud) + " is not a standard speed";
    }
    termios current{};
    if (tcgetattr(fd, &current) != 0) {
        return SystemError("not a serial line");
    }
    const termios wanted = RawSettings(current, *speed, line);
    if (tcsetattr(fd, TCSANOW, &wanted) != 0) {
        // After a failure the settings are read back, and the refusal is forgiven only if
        // everything but size and parity matches what was wanted.
        termios got{};
        if (tcgetattr(fd, &got) != 0 || !TookAllButSizeAndParity(wanted, got)) {
            return SystemError("cannot set the line");
        }
    }
    return std::nullopt;
}

Refusal ConfigureTty(int fd, const LineSettings& line) {
    const Refusal refusal = SetTty(fd, line);
    // Runs even after a refusal, whose text is already built and so cannot be altered by a change
    // of errno here.
    tcflush(fd, TCIOFLUSH);
    return refusal;
}

Result<std::unique_ptr<Port>> OpenSerialPort(const std::string& name, const LineSettings& line) {
    // Non-blocking only for the open, which would otherwise wait for carrier on a real port.
    const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Failure{"cannot open " + name + ": " + std::strerror(errno)};
    }
    // From here the port owns the descriptor, so the failure returns below close it.
    auto port = std::make_unique<FdPort>(fd, true);
    // Clears O_NONBLOCK, so that Write waits for room instead of failing; F_SETFL leaves the
    // access mode alone.
    if (fcntl(fd, F_SETFL, 0) != 0) {
        return Failure{"cannot open " + name + ": " + SystemError("fcntl")};
    }
    if (Refusal refusal = ConfigureTty(fd, line)) {
        return Failure{"cannot open " + name + ": " + *refusal};
    }
    return std::unique_ptr<Port>(std::move(port));
}

Result<std::unique_ptr<Port>> OpenStandardInput() {
    // Not owned, so destroying the port leaves descriptor 0 open.
    return std::unique_ptr<Port>(std::make_unique<FdPort>(STDIN_FILENO, false));
}

std::optional<LineSettings> TtySettings(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return std::nullopt;
    }
    LineSettings line;
    const speed_t code = cfgetospeed(&settings);
    const auto speed =
        std::find_if(SPEEDS.begin(), SPEEDS.end(), [code](const Speed& s) { return s.code == code; });
    // A speed outside the table is reported as 0.
    line.baud = speed != SPEEDS.end() ? speed->baud : 0;
    constexpr std::array<tcflag_t, 4> SIZES = {CS5, CS6, CS7, CS8};
    // The position in SIZES plus 5: CS7 is at index 2, giving 7.
    line.data_bits =
        5 + static_cast<int>(std::find(SIZES.begin(), SIZES.end(), settings.c_cflag & CSIZE) - SIZES.begin());
    line.parity = ParityOf(settings.c_cflag, settings.c_iflag);
    line.stop_bits = (settings.c_cflag & CSTOPB) != 0 ? 2 : 1;
    return line;
}

}  // namespace zorfr::sim
