/*
 * Reaches both ends of a serial line: a peer reads and writes raw bytes at one end while a host
 * calls the driver's entry function for the other. A line's port name comes from an environment
 * variable, so an unset one gives an empty name and the peer must be checked with IsOpen before
 * use. The host builds a new request record per call around one shared context, from which the
 * tests then read the handle. The remaining functions ask Windows about handles, timeouts, queued
 * bytes and elapsed time.
 */
#include "tests/line/line_support.h"

#include <cstdlib>

#include "tests/support/driver_loader.h"

namespace zorfr::test {
namespace {

constexpr DWORD PEER_READ_TIMEOUT_MS = 2000;
constexpr uintptr_t HANDLE_VALUES_SEEN = 0x1000;  // far more than a test program opens

}  // namespace

std::string LineVariable(int line, const char* what) {
    const std::string name = "ZORFR_LINE" + std::to_string(line) + "_" + what;
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

Peer::Peer(int line)
    : handle_(CreateFileA(LineVariable(line, "PEER_COM").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    // A fresh handle has no read timeout at all; a missing answer must not hang the test.
    COMMTIMEOUTS timeouts{0, 0, PEER_READ_TIMEOUT_MS, 0, 0};
    if (IsOpen()) {
        SetCommTimeouts(handle_, &timeouts);
    }
}

Peer::~Peer() {
    if (IsOpen()) {
        CloseHandle(handle_);
    }
}

void Peer::Write(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string Peer::Read(size_t count) {
    std::string got(count, '\0');
    size_t total = 0;
    // Starts nonzero only to enter the loop; a read that times out succeeds with zero bytes, and
    // that zero ends it. The 2000 ms limit applies to each ReadFile, so an answer in pieces may
    // take longer in total.
    DWORD n = 1;
    while (total < count && n > 0) {
        n = 0;
        if (!ReadFile(handle_, got.data() + total, static_cast<DWORD>(count - total), &n, nullptr)) {
            break;
        }
        total += n;
    }
    got.resize(total);
    return got;
}

int32_t Host::Call(int32_t function, void* params) {
    Raw<layout::REQUEST> request = Request(context.data(), function, params);
    return DriverEntry()(request.data());
}

int32_t Host::Open(const std::string& device, int32_t ticks, uint16_t baud, uint16_t data_bits,
                   uint16_t stop_bits, uint16_t parity) {
    Raw<layout::OPEN> params;
    params.PutText(layout::OPEN_DEVICE, device.c_str());
    params.Put32(layout::OPEN_ENABLE, 1);
    params.Put32(layout::OPEN_TIMEOUT, ticks);
    // The line settings are four adjacent 16-bit fields, hence the offsets 0, 2, 4 and 6.
    params.Put16(layout::OPEN_LINE, baud);
    params.Put16(layout::OPEN_LINE + 2, data_bits);
    params.Put16(layout::OPEN_LINE + 4, stop_bits);
    params.Put16(layout::OPEN_LINE + 6, parity);
    return Call(OPEN, params.data());
}

int32_t Host::Reconfigure(const std::string& device, uint16_t baud) {
    Raw<layout::RECONF> params;
    params.PutText(layout::RECONF_DEVICE, device.c_str());
    params.Put16(layout::RECONF_LINE, baud);
    params.Put16(layout::RECONF_LINE + 2, 8);
    return Call(RECONFIGURE, params.data());
}

bool IsOpenHandle(HANDLE handle) {
    DWORD flags = 0;
    return handle != nullptr && GetHandleInformation(handle, &flags) != 0;
}

int OpenHandleCount() {
    int count = 0;
    // Windows handle values are multiples of four, so this probes 4 to 4092.
    for (uintptr_t value = 4; value < HANDLE_VALUES_SEEN; value += 4) {
        count += IsOpenHandle(reinterpret_cast<HANDLE>(value)) ? 1 : 0;
    }
    return count;
}

DWORD ReplyTimeoutOf(HANDLE handle) {
    COMMTIMEOUTS timeouts{};
    // Zero stands both for a failed query and for no constant timeout.
    return GetCommTimeouts(handle, &timeouts) ? timeouts.ReadTotalTimeoutConstant : 0;
}

DWORD BytesWaiting(HANDLE handle) {
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(handle, &errors, &status) ? status.cbInQue : 0;
}

Stopwatch::Stopwatch() {
    QueryPerformanceCounter(&start_);
}

double Stopwatch::Milliseconds() const {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Ticks over ticks per second: 25,000 ticks at 10,000,000 Hz are 2.5 ms.
    return 1000.0 * static_cast<double>(now.QuadPart - start_.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

}  // namespace zorfr::test
