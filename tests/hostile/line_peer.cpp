#include "tests/hostile/line_peer.h"

#include <cstdlib>

namespace zorfr::test {
namespace {

// Long enough for the pty relay to pass on what was written before; short, as most requests send nothing.
constexpr DWORD QUIET_MS = 150;
constexpr int COMMAND_WAITS = 10;  // quiet periods to wait for a command

}  // namespace

std::string LineVariable(int line, const char* what) {
    const std::string name = "ZORFR_LINE" + std::to_string(line) + "_" + what;
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

LinePeer::LinePeer(int line)
    : handle_(CreateFileA(LineVariable(line, "PEER_COM").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    // A fresh handle has no read timeout at all.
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
    std::string command(length, '\0');
    size_t got = 0;
    for (int wait = 0; wait < COMMAND_WAITS && got < length; ++wait) {
        DWORD n = 0;
        if (ReadFile(handle_, command.data() + got, static_cast<DWORD>(length - got), &n, nullptr)) {
            got += n;
        }
    }
    command.resize(got);
    DWORD written = 0;
    WriteFile(handle_, reply.data(), static_cast<DWORD>(reply.size()), &written, nullptr);
    return command;
}

}  // namespace zorfr::test
