#include "tests/support/line_peer.h"

#include "tests/support/lines.h"

namespace zorfr::test {
namespace {

// Long enough for the pty relay to pass on what was written before; short, as most requests send nothing.
constexpr DWORD QUIET_MS = 150;
constexpr int QUIET_READS = 14;  // how many quiet periods Read waits for the rest of what it wants

}  // namespace

LinePeer::LinePeer(int line)
    : handle_(CreateFileA(LineVariable(line, "PEER_COM").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    // A fresh handle has no read timeout at all: a missing answer must not hang the test.
    COMMTIMEOUTS timeouts{0, 0, QUIET_MS, 0, 0};
    if (IsOpen()) {
        SetCommTimeouts(handle_, &timeouts);
    }
}

LinePeer::~LinePeer() {
    if (IsOpen()) {
        CloseHandle(handle_);
    }
}

void LinePeer::Write(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string LinePeer::Read(size_t count) {
    std::string got(count, '\0');
    size_t total = 0;
    for (int quiet = 0; quiet < QUIET_READS && total < count;) {
        DWORD n = 0;
        if (!ReadFile(handle_, got.data() + total, static_cast<DWORD>(count - total), &n, nullptr)) {
            break;
        }
        total += n;
        quiet += n == 0 ? 1 : 0;
    }
    got.resize(total);
    return got;
}

std::string LinePeer::Collect() {
    std::string got;
    char chunk[512];
    DWORD n = 0;
    while (ReadFile(handle_, chunk, sizeof chunk, &n, nullptr) && n > 0) {
        got.append(chunk, n);
    }
    return got;
}

std::string LinePeer::Answer(size_t length, const std::string& reply) {
    const std::string command = Read(length);
    Write(reply);
    return command;
}

}  // namespace zorfr::test
