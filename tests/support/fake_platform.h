// A scripted stand-in for KERNEL32's serial calls. While a FakePlatform lives, the driver's code linked into
// the test program talks to it instead of the system: it records every call and plays what the test scripted.
//
// The model: any device name opens (unless made absent), honouring share mode 0 like Windows does; every
// handle has its own line state (starting from `reported_state`) and timeouts (starting at zero, as a fresh
// handle's do); there is one line whose input is a queue of arriving pieces. A ReadFile returns at most one
// piece; one that comes back short counts as having waited the handle's ReadTotalTimeoutConstant on the
// fake's clock (Sleep adds to it too). Calls on a handle that is not open fail, as they would on Windows.
// A thousand empty reads in a row fail the test and the read, so a loop that never ends shows as a failure.
// Waiting: a high-resolution waitable timer is there and fires on time, Sleep lasts what it is asked, and the
// performance counter (a microsecond counter) reads the fake's clock; each of these can be scripted
// otherwise.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zorfr::test {

struct Call {
    std::string name{};       // the Win32 function: "CreateFileA", "ReadFile", ...
    HANDLE handle = nullptr;  // the handle passed in (CreateFileA: the one returned)
    std::string device{};     // CreateFileA: the name
    DWORD access = 0, share = 0, creation = 0, attributes = 0;  // CreateFileA
    DCB dcb{};                // GetCommState: as passed in; SetCommState: the state applied
    COMMTIMEOUTS timeouts{};  // SetCommTimeouts: the values applied; ReadFile: those in effect
    DWORD size = 0;           // ReadFile/WriteFile: bytes asked; SetupComm: input queue; Sleep: ms;
                              // WaitForSingleObject: the longest wait allowed
    DWORD size_out = 0;       // SetupComm: output queue
    std::string bytes{};      // WriteFile: bytes given; ReadFile: bytes returned
    DWORD flags = 0;          // CreateWaitableTimerExW
    int64_t due = 0;          // SetWaitableTimer: as given (negative: from now, in units of 100 ns)
    DWORD waited = 0;         // Sleep, WaitForSingleObject: ms the call lasted on the fake's clock
    bool ok = true;           // what the call returned
};

class FakePlatform {
  public:
    // Installs itself as the platform; the destructor puts back what was there before.
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // --- Scripting ---
    // The nth call of `name` (1 = first, counted over the fake's whole life) fails.
    void Fail(const std::string& name, int nth);
    // The next call of `name` fails.
    void FailNext(const std::string& name) { Fail(name, Count(name) + 1); }
    // Every call of `name` fails from now on.
    void FailAlways(const std::string& name) { always_fail_.insert(name); }
    // CreateFileA of this name fails, as for a device that does not exist.
    void MakeAbsent(const std::string& device) { absent_.insert(device); }
    // Lets a device open again while it is open, as Wine allows.
    void AllowSharedOpens() { shared_opens_ = true; }
    // Bytes arriving on the line: each piece is what one ReadFile can return at most.
    void Arrive(const std::string& piece) { input_.push_back(piece); }
    // Makes ClearCommError report this many waiting bytes instead of what is queued (-1: back to the queue).
    void ReportPending(int64_t bytes) { reported_pending_ = bytes; }
    // The next WriteFile accepts only this many bytes (a short write).
    void LimitNextWrite(DWORD bytes) { write_limit_ = static_cast<int64_t>(bytes); }
    // The next Sleep, or the next wait on a timer, lasts only this many ms (a wait that ends early).
    void NextSleepLasts(DWORD ms) { next_sleep_ms_ = ms; }
    void NextTimerWaitLasts(DWORD ms) { next_timer_wait_ms_ = ms; }
    // A panel: each time exactly `command` is written, `pieces` arrive. Rules are tried in order; one with
    // `times` >= 0 is used up after that many matches. An empty `pieces` means no answer.
    void WhenWritten(const std::string& command, const std::vector<std::string>& pieces, int times = -1);
    // The state GetCommState reports for a handle not yet configured.
    DCB reported_state;

    // --- Looking ---
    const std::vector<Call>& Calls() const { return calls_; }
    std::vector<Call> Calls(const std::string& name) const;
    // Names of all calls in order, e.g. to compare a whole sequence.
    std::vector<std::string> Names() const;
    int Count(const std::string& name) const;
    // Every byte written, in order, and each write separately.
    const std::string& Written() const { return written_; }
    const std::vector<std::string>& Writes() const { return writes_; }
    // Ports and timers alike.
    bool IsOpen(HANDLE handle) const;
    std::vector<HANDLE> OpenHandles() const;
    // The handle returned by the nth successful CreateFileA (1 = first).
    HANDLE Opened(int nth) const;
    // A handle's line state and timeouts as the system holds them (for a closed handle: as they were last).
    DCB StateOf(HANDLE handle) const;
    COMMTIMEOUTS TimeoutsOf(HANDLE handle) const;
    // Bytes queued and not yet read.
    size_t Pending() const;
    // Milliseconds of waiting the calls so far stand for.
    uint64_t Clock() const { return clock_ms_; }

    // The table the driver calls; used by the functions behind it.
    static FakePlatform& Active();
    HANDLE DoCreateFile(LPCSTR name, DWORD access, DWORD share, DWORD creation, DWORD attributes);
    BOOL DoCloseHandle(HANDLE handle);
    BOOL DoGetCommState(HANDLE handle, LPDCB dcb);
    BOOL DoSetCommState(HANDLE handle, LPDCB dcb);
    BOOL DoGetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts);
    BOOL DoSetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts);
    BOOL DoSetupComm(HANDLE handle, DWORD in, DWORD out);
    BOOL DoClearCommError(HANDLE handle, LPDWORD errors, LPCOMSTAT status);
    BOOL DoReadFile(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD got);
    BOOL DoWriteFile(HANDLE handle, LPCVOID bytes, DWORD size, LPDWORD done);
    void DoSleep(DWORD ms);
    HANDLE DoCreateWaitableTimer(DWORD flags);
    BOOL DoSetWaitableTimer(HANDLE timer, const LARGE_INTEGER* due);
    DWORD DoWaitForSingleObject(HANDLE handle, DWORD ms);
    BOOL DoQueryPerformanceCounter(LARGE_INTEGER* count);
    BOOL DoQueryPerformanceFrequency(LARGE_INTEGER* frequency);

  private:
    struct Port {
        std::string device;
        DCB dcb{};
        COMMTIMEOUTS timeouts{};
        bool open = true;
    };
    struct Timer {
        int64_t due_ms = -1;  // until set
        bool open = true;
    };
    struct Rule {
        std::string command;
        std::vector<std::string> pieces;
        int times;
    };

    // Records the call and decides whether it fails (scripted, or a handle that is not open).
    bool Record(Call call, bool needs_open_handle = true);
    void Answer(const std::string& written);

    std::vector<Call> calls_;
    std::map<std::string, int> counts_;
    std::string written_;
    std::vector<std::string> writes_;
    std::map<std::string, std::set<int>> fail_at_;
    std::set<std::string> always_fail_;
    std::set<std::string> absent_;
    std::map<HANDLE, Port> ports_;  // every port ever opened
    std::map<HANDLE, Timer> timers_;
    std::vector<HANDLE> opened_;
    std::deque<std::string> input_;
    std::vector<Rule> rules_;
    bool shared_opens_ = false;
    int64_t reported_pending_ = -1;
    int64_t write_limit_ = -1;
    uintptr_t next_handle_ = 0x1000;
    uint64_t clock_ms_ = 0;
    int empty_reads_in_a_row_ = 0;
    int64_t next_sleep_ms_ = -1;
    int64_t next_timer_wait_ms_ = -1;
    FakePlatform* previous_;
};

}  // namespace zorfr::test
