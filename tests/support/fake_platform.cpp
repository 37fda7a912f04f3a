/*
 * Stands in for the Win32 serial, timer and clock calls with a scripted port held in memory. The
 * functions of the table forward to the active fake, whose Do methods log the call through Record,
 * fail it if the script or a closed handle says so, and otherwise act on the stored ports and
 * timers. A write is matched against the rules, and the answer it sets off is what later reads
 * take. Sleeps, timer waits and short reads move a simulated clock, so a test sees timeouts pass
 * without waiting for them.
 */
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "serial/win32_api.h"

namespace zorfr::test {
namespace {

// The functions in the table have no parameter for an object, so they find the fake through this
// pointer. It names the newest one alive.
FakePlatform* active = nullptr;
constexpr int RUNAWAY_EMPTY_READS = 1000;

HANDLE WINAPI FakeCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation,
                              DWORD attributes, HANDLE) {
    return FakePlatform::Active().DoCreateFile(name, access, share, creation, attributes);
}
BOOL WINAPI FakeCloseHandle(HANDLE h) {
    return FakePlatform::Active().DoCloseHandle(h);
}
BOOL WINAPI FakeGetCommState(HANDLE h, LPDCB dcb) {
    return FakePlatform::Active().DoGetCommState(h, dcb);
}
BOOL WINAPI FakeSetCommState(HANDLE h, LPDCB dcb) {
    return FakePlatform::Active().DoSetCommState(h, dcb);
}
BOOL WINAPI FakeGetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS t) {
    return FakePlatform::Active().DoGetCommTimeouts(h, t);
}
BOOL WINAPI FakeSetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS t) {
    return FakePlatform::Active().DoSetCommTimeouts(h, t);
}
BOOL WINAPI FakeSetupComm(HANDLE h, DWORD in, DWORD out) {
    return FakePlatform::Active().DoSetupComm(h, in, out);
}
BOOL WINAPI FakeClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT status) {
    return FakePlatform::Active().DoClearCommError(h, errors, status);
}
BOOL WINAPI FakeReadFile(HANDLE h, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED) {
    return FakePlatform::Active().DoReadFile(h, buffer, size, got);
}
BOOL WINAPI FakeWriteFile(HANDLE h, LPCVOID bytes, DWORD size, LPDWORD done, LPOVERLAPPED) {
    return FakePlatform::Active().DoWriteFile(h, bytes, size, done);
}
VOID WINAPI FakeSleep(DWORD ms) {
    FakePlatform::Active().DoSleep(ms);
}

HANDLE WINAPI FakeCreateWaitableTimerExW(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD flags, DWORD) {
    return FakePlatform::Active().DoCreateWaitableTimer(flags);
}
BOOL WINAPI FakeSetWaitableTimer(HANDLE h, const LARGE_INTEGER* due, LONG, PTIMERAPCROUTINE, LPVOID, BOOL) {
    return FakePlatform::Active().DoSetWaitableTimer(h, due);
}
DWORD WINAPI FakeWaitForSingleObject(HANDLE h, DWORD ms) {
    return FakePlatform::Active().DoWaitForSingleObject(h, ms);
}
BOOL WINAPI FakeQueryPerformanceCounter(LARGE_INTEGER* count) {
    return FakePlatform::Active().DoQueryPerformanceCounter(count);
}
BOOL WINAPI FakeQueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    return FakePlatform::Active().DoQueryPerformanceFrequency(frequency);
}

// The entries are matched to the members of Win32Api by position, so their order must follow that
// struct. UsePlatform gets the table's address, which stays valid because the table is static.
const Win32Api FAKE_TABLE = {
    FakeCreateFileA,
    FakeCloseHandle,
    FakeGetCommState,
    FakeSetCommState,
    FakeGetCommTimeouts,
    FakeSetCommTimeouts,
    FakeSetupComm,
    FakeClearCommError,
    FakeReadFile,
    FakeWriteFile,
    FakeSleep,
    FakeCreateWaitableTimerExW,
    FakeSetWaitableTimer,
    FakeWaitForSingleObject,
    FakeQueryPerformanceCounter,
    FakeQueryPerformanceFrequency,
};

constexpr int64_t COUNTS_PER_MS = 1000;  // the performance counter counts microseconds
// Waitable timers take their due time in units of 100 ns: 15 ms from now is -150000.
constexpr int64_t HUNDRED_NS_PER_MS = 10000;

// Distinct values in every field, so a field the driver should keep, or should clear, shows either way.
DCB DistinctState() {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = 19200;
    dcb.fOutxCtsFlow = 1;
    dcb.fOutxDsrFlow = 1;
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    dcb.fDsrSensitivity = 1;
    dcb.fTXContinueOnXoff = 1;
    dcb.fOutX = 1;
    dcb.fInX = 1;
    dcb.fErrorChar = 1;
    dcb.fNull = 1;
    dcb.fRtsControl = RTS_CONTROL_TOGGLE;
    dcb.fAbortOnError = 1;
    dcb.wReserved = 0x5A5A;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = 5;
    dcb.Parity = SPACEPARITY;
    dcb.StopBits = ONE5STOPBITS;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.ErrorChar = 0x3F;
    dcb.EofChar = 0x1A;
    dcb.EvtChar = 0x7E;
    dcb.wReserved1 = 0xA5A5;
    return dcb;
}

}  // namespace

// Fakes may be nested: the new one remembers the one before it and takes over. They must go in the
// reverse order of their creation, or `active` would end up pointing at a fake that is gone.
FakePlatform::FakePlatform() : reported_state(DistinctState()), previous_(active) {
    active = this;
    UsePlatform(&FAKE_TABLE);
}

FakePlatform::~FakePlatform() {
    active = previous_;
    // The real platform comes back only when the outermost fake goes; an inner one leaves the
    // table in place for its predecessor.
    UsePlatform(active != nullptr ? &FAKE_TABLE : nullptr);
}

// Needs a living fake; `active` is null before the first one and after the last.
FakePlatform& FakePlatform::Active() {
    return *active;
}

// `nth` counts from 1 over the calls of that name since this fake was made, failed ones included.
// Fail("ReadFile", 2) lets the first read through and fails the second, and several numbers can be
// set for one name.
void FakePlatform::Fail(const std::string& name, int nth) {
    fail_at_[name].insert(nth);
}

// `command` must equal one whole write. A positive `times` is used up match by match, 0 does not
// match, and a negative number does not run out.
void FakePlatform::WhenWritten(const std::string& command, const std::vector<std::string>& pieces,
                               int times) {
    rules_.push_back({command, pieces, times});
}

std::vector<Call> FakePlatform::Calls(const std::string& name) const {
    std::vector<Call> out;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out),
                 [&](const Call& c) { return c.name == name; });
    return out;
}

std::vector<std::string> FakePlatform::Names() const {
    std::vector<std::string> out;
    for (const Call& c : calls_) {
        out.push_back(c.name);
    }
    return out;
}

// Failed calls count too, as Record raises the number before it decides the result.
int FakePlatform::Count(const std::string& name) const {
    const auto count = counts_.find(name);
    return count != counts_.end() ? count->second : 0;
}

bool FakePlatform::IsOpen(HANDLE handle) const {
    const auto port = ports_.find(handle);
    const auto timer = timers_.find(handle);
    // Ports and timers take their handles from one counter, so a handle is in one map at most.
    return (port != ports_.end() && port->second.open) || (timer != timers_.end() && timer->second.open);
}

// Ports come first, then timers, whatever the order they were opened in.
std::vector<HANDLE> FakePlatform::OpenHandles() const {
    std::vector<HANDLE> out;
    for (const auto& [handle, port] : ports_) {
        if (port.open) {
            out.push_back(handle);
        }
    }
    for (const auto& [handle, timer] : timers_) {
        if (timer.open) {
            out.push_back(handle);
        }
    }
    return out;
}

// A closed port keeps its entry, so a test can still look at the last settings after the close. An
// unknown handle gives a zeroed DCB.
DCB FakePlatform::StateOf(HANDLE handle) const {
    const auto port = ports_.find(handle);
    return port != ports_.end() ? port->second.dcb : DCB{};
}

COMMTIMEOUTS FakePlatform::TimeoutsOf(HANDLE handle) const {
    const auto port = ports_.find(handle);
    return port != ports_.end() ? port->second.timeouts : COMMTIMEOUTS{};
}

// Counts successful port opens from 1; refused opens and timers are left out, and a number out of
// range gives INVALID_HANDLE_VALUE.
HANDLE FakePlatform::Opened(int nth) const {
    return nth >= 1 && nth <= static_cast<int>(opened_.size()) ? opened_[nth - 1] : INVALID_HANDLE_VALUE;
}

size_t FakePlatform::Pending() const {
    size_t n = 0;
    for (const std::string& piece : input_) {
        n += piece.size();
    }
    return n;
}

// Logs the call whether it succeeds or not, and tells the caller whether to carry it out. It fails
// when its name is set to fail at all times, when this number was scripted, or when it needs an
// open handle and has none. Callers that learn more afterwards, such as a new handle or a later
// refusal, amend calls_.back(), so no other call may be recorded in between.
bool FakePlatform::Record(Call call, bool needs_open_handle) {
    const int nth = ++counts_[call.name];
    const auto scripted = fail_at_.find(call.name);
    const bool fails = always_fail_.count(call.name) != 0 ||
                       (scripted != fail_at_.end() && scripted->second.count(nth) != 0) ||
                       (needs_open_handle && !IsOpen(call.handle));
    call.ok = !fails;
    calls_.push_back(call);
    return call.ok;
}

HANDLE FakePlatform::DoCreateFile(LPCSTR name, DWORD access, DWORD share, DWORD creation, DWORD attributes) {
    const std::string device = name;
    const bool in_use = std::any_of(ports_.begin(), ports_.end(), [&](const auto& p) {
        return p.second.open && p.second.device == device;
    });
    Call call{.name = "CreateFileA",
              .device = device,
              .access = access,
              .share = share,
              .creation = creation,
              .attributes = attributes};
    // Share mode 0 admits one open of a device at a time.
    if (!Record(call, false) || absent_.count(device) != 0 || (share == 0 && in_use && !shared_opens_)) {
        // Record may have logged a success before the absent or busy device was noticed, so the
        // entry is corrected here.
        calls_.back().ok = false;
        calls_.back().handle = INVALID_HANDLE_VALUE;
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(next_handle_);
    next_handle_ += 4;
    // The port copies reported_state as it is now, so a later change to it affects later opens and
    // not this one. Its timeouts start at zero.
    ports_[handle] = Port{device, reported_state, {}, true};
    opened_.push_back(handle);
    calls_.back().handle = handle;
    return handle;
}

BOOL FakePlatform::DoCloseHandle(HANDLE handle) {
    if (!Record({.name = "CloseHandle", .handle = handle})) {
        return FALSE;
    }
    // The entry is marked closed and not erased; a second close of the same handle then fails in
    // Record.
    if (timers_.count(handle) != 0) {
        timers_[handle].open = false;
    } else {
        ports_[handle].open = false;
    }
    return TRUE;
}

BOOL FakePlatform::DoGetCommState(HANDLE handle, LPDCB dcb) {
    // Logs the DCB as the driver passed it in, before the stored state overwrites it, so a test
    // can see what was filled in beforehand.
    if (!Record({.name = "GetCommState", .handle = handle, .dcb = *dcb})) {
        return FALSE;
    }
    *dcb = ports_[handle].dcb;
    return TRUE;
}

BOOL FakePlatform::DoSetCommState(HANDLE handle, LPDCB dcb) {
    // A failed call still logs the settings that were asked for, while the port keeps its old
    // ones.
    if (!Record({.name = "SetCommState", .handle = handle, .dcb = *dcb})) {
        return FALSE;
    }
    ports_[handle].dcb = *dcb;
    return TRUE;
}

BOOL FakePlatform::DoGetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    if (!Record({.name = "GetCommTimeouts", .handle = handle})) {
        return FALSE;
    }
    *timeouts = ports_[handle].timeouts;
    return TRUE;
}

BOOL FakePlatform::DoSetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    if (!Record({.name = "SetCommTimeouts", .handle = handle, .timeouts = *timeouts})) {
        return FALSE;
    }
    ports_[handle].timeouts = *timeouts;
    return TRUE;
}

BOOL FakePlatform::DoSetupComm(HANDLE handle, DWORD in, DWORD out) {
    return Record({.name = "SetupComm", .handle = handle, .size = in, .size_out = out});
}

BOOL FakePlatform::DoClearCommError(HANDLE handle, LPDWORD errors, LPCOMSTAT status) {
    if (!Record({.name = "ClearCommError", .handle = handle})) {
        return FALSE;
    }
    *errors = 0;
    *status = COMSTAT{};
    // A reported_pending_ of 0 or more replaces the true count, so the port can claim more or
    // fewer bytes than a read would find.
    status->cbInQue =
        static_cast<DWORD>(reported_pending_ >= 0 ? static_cast<size_t>(reported_pending_) : Pending());
    return TRUE;
}

// Takes bytes from the front piece alone, so the pieces of an answer reach the driver as separate
// reads. With "AB" and "CDE" queued, a read of 4 gives "AB" and the next gives "CDE"; a read of 1
// gives "A" and leaves "B" at the front.
BOOL FakePlatform::DoReadFile(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD got) {
    *got = 0;
    // Looked up before Record so that the log shows the timeouts this read ran under. TimeoutsOf
    // also copes with an unknown handle without adding a port for it.
    const COMMTIMEOUTS in_effect = TimeoutsOf(handle);
    if (!Record({.name = "ReadFile", .handle = handle, .timeouts = in_effect, .size = size})) {
        return FALSE;
    }
    std::string taken;
    if (!input_.empty()) {
        std::string& piece = input_.front();
        taken = piece.substr(0, size);
        piece.erase(0, taken.size());
        if (piece.empty()) {
            input_.pop_front();
        }
    }
    // One byte is enough to start the count again, so a driver that polls for long but does get
    // data is not stopped.
    empty_reads_in_a_row_ = taken.empty() ? empty_reads_in_a_row_ + 1 : 0;
    if (empty_reads_in_a_row_ >= RUNAWAY_EMPTY_READS) {
        ADD_FAILURE() << "ReadFile came back empty " << RUNAWAY_EMPTY_READS
                      << " times in a row: a loop without end?";
        calls_.back().ok = false;
        return FALSE;
    }
    std::memcpy(buffer, taken.data(), taken.size());
    *got = static_cast<DWORD>(taken.size());
    calls_.back().bytes = taken;
    // A read that is not filled lasts its whole constant timeout: asking for 8 with 50 ms set and
    // "AB" queued returns two bytes and moves the clock by 50. A filled read takes no time.
    if (taken.size() < size) {
        clock_ms_ += in_effect.ReadTotalTimeoutConstant;
    }
    return TRUE;
}

BOOL FakePlatform::DoWriteFile(HANDLE handle, LPCVOID bytes, DWORD size, LPDWORD done) {
    *done = 0;
    // A write limit cuts the write short but still reports success: with a limit of 3, a write of
    // 8 returns TRUE with 3 done. The log then holds size 8 and the 3 bytes accepted.
    const DWORD accepted = write_limit_ >= 0 ? std::min(size, static_cast<DWORD>(write_limit_)) : size;
    const std::string written(static_cast<const char*>(bytes), accepted);
    if (!Record({.name = "WriteFile", .handle = handle, .size = size, .bytes = written})) {
        return FALSE;
    }
    // The limit serves one successful write; a failed one returns earlier and leaves it set for
    // the next.
    write_limit_ = -1;
    *done = accepted;
    written_ += written;
    writes_.push_back(written);
    // The rules see the accepted bytes, so a command that was cut short does not set off the
    // answer to the full one.
    Answer(written);
    return TRUE;
}

void FakePlatform::DoSleep(DWORD ms) {
    // A preset length replaces one sleep, to model a Sleep that returns early or late. The log
    // keeps both figures, asked for in `size` and lasted in `waited`.
    const DWORD lasts = next_sleep_ms_ >= 0 ? static_cast<DWORD>(next_sleep_ms_) : ms;
    next_sleep_ms_ = -1;
    Record({.name = "Sleep", .size = ms, .waited = lasts}, false);
    clock_ms_ += lasts;
}

HANDLE FakePlatform::DoCreateWaitableTimer(DWORD flags) {
    if (!Record({.name = "CreateWaitableTimerExW", .flags = flags}, false)) {
        return nullptr;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(next_handle_);
    next_handle_ += 4;
    timers_[handle] = Timer{};
    calls_.back().handle = handle;
    return handle;
}

BOOL FakePlatform::DoSetWaitableTimer(HANDLE timer, const LARGE_INTEGER* due) {
    const bool is_timer = timers_.count(timer) != 0;
    // An open port's handle gets past Record, so the timer check is needed as well. A due time of
    // -150000 is stored as 15 ms, and parts of a millisecond are dropped.
    if (!Record({.name = "SetWaitableTimer", .handle = timer, .due = due->QuadPart}) || !is_timer) {
        calls_.back().ok = false;
        return FALSE;
    }
    // Only times from now are modelled; an absolute one would be a fault of the driver's.
    timers_[timer].due_ms = due->QuadPart < 0 ? -due->QuadPart / HUNDRED_NS_PER_MS : -1;
    return TRUE;
}

DWORD FakePlatform::DoWaitForSingleObject(HANDLE handle, DWORD ms) {
    const auto timer = timers_.find(handle);
    // A timer given an absolute time holds -1 and so counts as not armed: waiting on it fails.
    const bool armed = timer != timers_.end() && timer->second.due_ms >= 0;
    if (!Record({.name = "WaitForSingleObject", .handle = handle, .size = ms}) || !armed) {
        calls_.back().ok = false;
        return WAIT_FAILED;
    }
    const int64_t lasts = next_timer_wait_ms_ >= 0 ? next_timer_wait_ms_ : timer->second.due_ms;
    next_timer_wait_ms_ = -1;
    // With the timer due in 15 ms, a wait of up to 100 fires after 15 and a wait of up to 10 times
    // out after 10. On a tie the timer wins. The clock moves by the shorter of the two.
    const bool fired = lasts <= static_cast<int64_t>(ms);
    const DWORD waited = fired ? static_cast<DWORD>(lasts) : ms;
    calls_.back().waited = waited;
    clock_ms_ += waited;
    return fired ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL FakePlatform::DoQueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!Record({.name = "QueryPerformanceCounter"}, false)) {
        return FALSE;
    }
    // Must agree with the frequency below: 15 ms on the clock reads as 15000 counts, and 15000
    // over 1000000 per second is 15 ms again.
    count->QuadPart = static_cast<LONGLONG>(clock_ms_) * COUNTS_PER_MS;
    return TRUE;
}

BOOL FakePlatform::DoQueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!Record({.name = "QueryPerformanceFrequency"}, false)) {
        return FALSE;
    }
    frequency->QuadPart = COUNTS_PER_MS * 1000;
    return TRUE;
}

// The first rule that matches and has uses left answers alone. Once it is used up the search moves
// on, so two rules for one command, the first with `times` 1, give a first answer and then a
// different one. A write that matches no rule gets no answer, and the driver's next read may run
// into its timeout.
void FakePlatform::Answer(const std::string& written) {
    for (Rule& rule : rules_) {
        if (rule.command == written && rule.times != 0) {
            if (rule.times > 0) {
                --rule.times;
            }
            for (const std::string& piece : rule.pieces) {
                Arrive(piece);
            }
            return;
        }
    }
}

}  // namespace zorfr::test
