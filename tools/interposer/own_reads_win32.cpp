// The tool's own reads of the port the driver has open, between the driver's calls: what waits behind a
// reply, and the waits for a quiet line or for owed replies. They go to the system through the functions
// the patched slots held, so the driver's hooks never see them; each read is reported as the tool's.
#include "tools/interposer/interposer_win32.h"

#include <string>

namespace zorfr::interposer {

using trace::LineCall;
using trace::LineEvent;

namespace {

constexpr DWORD WAIT_POLL_MS = 5;
// Between arrivals, how often a wait asks whether what it waits for has come.
constexpr double DONE_ASKED_EVERY_MS = 25;

}  // namespace

uint32_t Win32Interposer::Waiting() {
    if (port_ == nullptr) {
        return 0;
    }
    DWORD flags = 0;
    COMSTAT queue{};
    const double start = Now();
    real.ClearCommError(port_, &flags, &queue);
    if (flags != 0) {
        LineEvent event = Event(LineCall::READ, start, TRUE, 0);
        event.line_errors = flags;
        event.by_tool = true;
        Emit(event);
    }
    return queue.cbInQue;
}

QuietLine Win32Interposer::WaitUntil(uint32_t limit_ms, uint32_t quiet_ms, const std::function<bool()>& done,
                                     Awaited awaited) {
    const double start = Now();
    QuietLine result{port_ == nullptr, 0, 0};
    COMMTIMEOUTS saved{};
    const bool restore = port_ != nullptr && real.GetCommTimeouts(port_, &saved);
    COMMTIMEOUTS at_once{MAXDWORD, 0, 0, 0, 0};  // a read gives what waits and returns
    if (port_ != nullptr) {
        real.SetCommTimeouts(port_, &at_once);
    }
    bool came = false;  // what was waited for, as done() said last
    double asked = -DONE_ASKED_EVERY_MS;
    for (double last = start; port_ != nullptr && !result.quiet;) {
        const double now = Now();
        if (!came && now - asked >= DONE_ASKED_EVERY_MS) {
            came = done();
            asked = now;
        }
        result.quiet = came && now - last >= quiet_ms;
        if (result.quiet || now - start >= limit_ms || Stopping()) {
            break;
        }
        DWORD flags = 0;
        COMSTAT queue{};
        real.ClearCommError(port_, &flags, &queue);
        if (queue.cbInQue > 0 || flags != 0) {
            std::string bytes(queue.cbInQue, '\0');
            DWORD got = 0;
            real.ReadFile(port_, bytes.data(), queue.cbInQue, &got, nullptr);
            bytes.resize(got);
            LineEvent event = Event(LineCall::READ, now, TRUE, 0);
            event.bytes = bytes;
            event.count = queue.cbInQue;
            event.line_errors = flags;
            event.by_tool = true;
            Emit(event);
            result.bytes += got;
            last = got > 0 ? Now() : last;
            came = came && got == 0;  // asked again once the bytes are in
            asked = got > 0 ? -DONE_ASKED_EVERY_MS : asked;
        }
        real.Sleep(WAIT_POLL_MS);
    }
    if (restore) {
        real.SetCommTimeouts(port_, &saved);
    }
    result.waited_ms = Now() - start;
    LineEvent settled = Event(LineCall::SETTLED, start, result.quiet, 0);
    settled.count = static_cast<uint32_t>(awaited);
    Emit(settled);
    return result;
}

}  // namespace zorfr::interposer
