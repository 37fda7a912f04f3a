// The driver's import table, patched: each hook calls the function the slot held before, reports the call,
// and gives the driver exactly what the system gave (result, bytes, last error).
#include <windows.h>

#include <cmath>
#include <cstring>

#include "tools/interposer/import_table_win32.h"
#include "tools/interposer/interposer_win32.h"

namespace zorfr::interposer {

using trace::LineCall;
using trace::LineEvent;
using trace::LineListener;
using trace::LineSetup;

namespace {

// Totals above this are left to the system as one read; see Sliceable.
constexpr DWORD LONGEST_SLICEABLE_MS = 0x7FFFFFFF;  // Wine reads larger totals as "return at once"

// The hooks are plain functions with no object of their own, so this pointer is how they find the
// interposer. It does not own it: Interpose sets it before patching, and the destructor clears it
// after the slots are back.
Win32Interposer* active = nullptr;

// Each hook has the signature of the function it replaces. Should one run with no interposer (it cannot
// once the slots are restored), it passes straight to the system.
HANDLE WINAPI HookCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE model) {
    return active ? active->CreateFile(name, access, share, security, disposition, flags, model)
                  : ::CreateFileA(name, access, share, security, disposition, flags, model);
}
BOOL WINAPI HookCloseHandle(HANDLE handle) {
    return active ? active->Close(handle) : ::CloseHandle(handle);
}
BOOL WINAPI HookGetCommState(HANDLE handle, LPDCB dcb) {
    return active ? active->GetState(handle, dcb) : ::GetCommState(handle, dcb);
}
BOOL WINAPI HookSetCommState(HANDLE handle, LPDCB dcb) {
    return active ? active->SetState(handle, dcb) : ::SetCommState(handle, dcb);
}
BOOL WINAPI HookGetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    return active ? active->GetTimeouts(handle, timeouts) : ::GetCommTimeouts(handle, timeouts);
}
BOOL WINAPI HookSetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    return active ? active->SetTimeouts(handle, timeouts) : ::SetCommTimeouts(handle, timeouts);
}
BOOL WINAPI HookSetupComm(HANDLE handle, DWORD in_queue, DWORD out_queue) {
    return active ? active->Setup(handle, in_queue, out_queue) : ::SetupComm(handle, in_queue, out_queue);
}
BOOL WINAPI HookClearCommError(HANDLE handle, LPDWORD errors, LPCOMSTAT status) {
    return active ? active->Check(handle, errors, status) : ::ClearCommError(handle, errors, status);
}
BOOL WINAPI HookReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
    return active ? active->Read(handle, buffer, count, done, overlapped)
                  : ::ReadFile(handle, buffer, count, done, overlapped);
}
BOOL WINAPI HookWriteFile(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
    return active ? active->Write(handle, bytes, count, done, overlapped)
                  : ::WriteFile(handle, bytes, count, done, overlapped);
}
VOID WINAPI HookSleep(DWORD milliseconds) {
    active ? active->Pause(milliseconds) : ::Sleep(milliseconds);
}
DWORD WINAPI HookWaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return active ? active->Wait(handle, milliseconds) : ::WaitForSingleObject(handle, milliseconds);
}

// Turns a hook of whatever signature into the integer form an import slot holds, so that one table
// can list them together.
template <typename Function>
ULONG_PTR Address(Function function) {
    return reinterpret_cast<ULONG_PTR>(reinterpret_cast<void*>(function));
}

// What may be patched, by import name. A name the driver does not import is left alone.
struct Hook {
    const char* name;
    ULONG_PTR hook;
    void* real;  // the member of Real that takes the slot's old value
};

// The entries point into r, so the table must not outlive it; Patch passes the interposer's own
// member and drops the table when it returns. Each row must pair a hook with the Real member of
// the same function, because the void pointer hides a mismatch from the compiler.
std::vector<Hook> HookTable(Real& r) {
    return {
        {"CreateFileA", Address(HookCreateFileA), &r.CreateFileA},
        {"CloseHandle", Address(HookCloseHandle), &r.CloseHandle},
        {"GetCommState", Address(HookGetCommState), &r.GetCommState},
        {"SetCommState", Address(HookSetCommState), &r.SetCommState},
        {"GetCommTimeouts", Address(HookGetCommTimeouts), &r.GetCommTimeouts},
        {"SetCommTimeouts", Address(HookSetCommTimeouts), &r.SetCommTimeouts},
        {"SetupComm", Address(HookSetupComm), &r.SetupComm},
        {"ClearCommError", Address(HookClearCommError), &r.ClearCommError},
        {"ReadFile", Address(HookReadFile), &r.ReadFile},
        {"WriteFile", Address(HookWriteFile), &r.WriteFile},
        {"Sleep", Address(HookSleep), &r.Sleep},
        {"WaitForSingleObject", Address(HookWaitForSingleObject), &r.WaitForSingleObject},
    };
}

// The comparison is exact, case included. The result points into hooks and is valid only as long
// as that vector is.
const Hook* FindHook(const std::vector<Hook>& hooks, const char* name) {
    for (const Hook& h : hooks) {
        if (std::strcmp(h.name, name) == 0) {
            return &h;
        }
    }
    return nullptr;
}

}  // namespace

// The slots are restored first and active is cleared last, so a driver call that still comes
// through a hook meanwhile finds the interposer and the saved functions.
Win32Interposer::~Win32Interposer() {
    for (const Slot& s : slots_) {
        WriteSlot(s.slot, s.original);
    }
    active = nullptr;
}

double Win32Interposer::Now() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The tick difference is scaled to ms before the division, which keeps the fraction: 15000
    // ticks at 10,000,000 a second give 1.5 ms.
    return static_cast<double>(now.QuadPart - start_.QuadPart) * 1000.0 /
           static_cast<double>(frequency_.QuadPart);
}

// Imports from KERNEL32 that have no entry in the table keep their slots. One that has an entry is
// recorded in slots_ for the destructor and in patched_ for Interpose, which refuses the module
// when nothing was patched.
void Win32Interposer::Patch(HMODULE module) {
    const std::vector<Hook> hooks = HookTable(real);
    ForEachImport(module, "KERNEL32.dll", [&](const char* name, ULONG_PTR* slot) {
        const Hook* hook = FindHook(hooks, name);
        if (hook == nullptr) {
            return;
        }
        // The old value must be saved before the slot is overwritten: from WriteSlot on, a call
        // lands in the hook, which passes it on through this member. It is copied as bytes because
        // the member's function pointer type is not known here.
        std::memcpy(hook->real, slot, sizeof *slot);
        slots_.push_back({slot, *slot});
        patched_.emplace_back(hook->name);
        WriteSlot(slot, hook->hook);
    });
}

// The end time is taken here, so this is to be called straight after the call being timed. The
// error is kept only for a failed call, since the last error after a success may be left from
// something earlier.
LineEvent Win32Interposer::Event(LineCall call, double start, BOOL ok, DWORD error) const {
    LineEvent event;
    event.call = call;
    event.start_ms = start;
    event.end_ms = Now();
    event.ok = ok != FALSE;
    event.error = ok ? 0 : error;
    return event;
}

// The listener runs inside the driver's call: nothing it throws may reach the driver, nor may it change
// the error the driver is about to read.
void Win32Interposer::Emit(const LineEvent& event) {
    const DWORD error = GetLastError();
    try {
        listener_.OnLineEvent(event);
    } catch (...) {
    }
    SetLastError(error);
}

HANDLE Win32Interposer::CreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE model) {
    const double start = Now();
    HANDLE handle = real.CreateFileA(name, access, share, security, disposition, flags, model);
    const DWORD error = GetLastError();
    // A successful open makes its handle the port that the later calls are compared with. The
    // timeouts known so far belonged to the previous handle, so they are forgotten and reads go
    // unsliced until the driver sets new ones.
    if (handle != INVALID_HANDLE_VALUE) {
        port_ = handle;
        timeouts_known_ = false;
    }
    LineEvent event = Event(LineCall::OPEN, start, handle != INVALID_HANDLE_VALUE, error);
    // An open's event carries the name in its bytes; a null name becomes an empty string, as
    // std::string cannot be built from null.
    event.bytes = name != nullptr ? name : "";
    Emit(event);
    return handle;
}

BOOL Win32Interposer::Close(HANDLE handle) {
    if (!IsPort(handle)) {
        return real.CloseHandle(handle);
    }
    BOOL ok = FALSE;
    const LineEvent event = Traced(LineCall::CLOSE, ok, [&] { return real.CloseHandle(handle); });
    // Forgotten whatever CloseHandle returned, and before the listener is told. The system may
    // hand the same handle value out again for something else, which must not pass for the port.
    port_ = nullptr;
    Emit(event);
    return ok;
}

BOOL Win32Interposer::GetState(HANDLE handle, LPDCB dcb) {
    BOOL ok = FALSE;
    Emit(Traced(LineCall::GET_STATE, ok, [&] { return real.GetCommState(handle, dcb); }));
    return ok;
}

BOOL Win32Interposer::SetState(HANDLE handle, LPDCB dcb) {
    BOOL ok = FALSE;
    LineEvent event = Traced(LineCall::SET_STATE, ok, [&] { return real.SetCommState(handle, dcb); });
    // The settings asked for are reported even when the call failed; the event's ok tells the two
    // apart.
    if (dcb != nullptr) {
        event.setup = {dcb->BaudRate, dcb->ByteSize, dcb->Parity, dcb->StopBits};
    }
    Emit(event);
    return ok;
}

BOOL Win32Interposer::GetTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    BOOL ok = FALSE;
    Emit(Traced(LineCall::GET_TIMEOUTS, ok, [&] { return real.GetCommTimeouts(handle, timeouts); }));
    return ok;
}

BOOL Win32Interposer::SetTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    BOOL ok = FALSE;
    LineEvent event =
        Traced(LineCall::SET_TIMEOUTS, ok, [&] { return real.SetCommTimeouts(handle, timeouts); });
    // Only timeouts the system accepted for the port are remembered. Sliceable decides by them,
    // SlicedRead puts them back, and a read's event quotes them.
    if (ok && timeouts != nullptr && IsPort(handle)) {
        timeouts_ = *timeouts;
        timeouts_known_ = true;
    }
    event.count = timeouts != nullptr ? timeouts->ReadTotalTimeoutConstant : 0;
    Emit(event);
    return ok;
}

BOOL Win32Interposer::Setup(HANDLE handle, DWORD in_queue, DWORD out_queue) {
    BOOL ok = FALSE;
    Emit(Traced(LineCall::SETUP, ok, [&] { return real.SetupComm(handle, in_queue, out_queue); }));
    return ok;
}

BOOL Win32Interposer::Check(HANDLE handle, LPDWORD errors, LPCOMSTAT status) {
    const double start = Now();
    DWORD flags = 0;
    COMSTAT queue{};
    // ClearCommError resets the error flags as it reports them, so they cannot be asked for twice.
    // The call therefore fills locals, which feed the event even when the driver passed null for
    // either result, and are then copied to the driver.
    const BOOL ok = real.ClearCommError(handle, &flags, &queue);
    const DWORD error = GetLastError();
    if (errors != nullptr) {
        *errors = flags;
    }
    if (status != nullptr) {
        *status = queue;
    }
    LineEvent event = Event(LineCall::CHECK, start, ok, error);
    event.count = queue.cbInQue;
    event.line_errors = flags;
    Emit(event);
    return ok;
}

// Only the form the driver uses is cut into slices: a total timeout, no interval or per-byte part.
bool Win32Interposer::Sliceable() const {
    // With an interval or per-byte part the total would depend on the bytes, and slices could not
    // add up to it. A timeout no longer than one slice gains nothing from cutting; with slices of
    // 50 ms, a constant of 50 is read whole and 51 is sliced.
    return options_.stop != nullptr && timeouts_known_ && timeouts_.ReadIntervalTimeout == 0 &&
           timeouts_.ReadTotalTimeoutMultiplier == 0 &&
           timeouts_.ReadTotalTimeoutConstant > options_.slice_ms &&
           timeouts_.ReadTotalTimeoutConstant <= LONGEST_SLICEABLE_MS;
}

// The driver's one read as several short ones against the same deadline: the same bytes by the same time,
// but a stop request is seen within a slice.
BOOL Win32Interposer::SlicedRead(HANDLE handle, char* buffer, DWORD count, DWORD* done, bool& stopped) {
    // One deadline is fixed for all slices, so time lost between them does not lengthen the read.
    // A timeout of 1000 ms in slices of 50 makes about twenty reads when nothing comes.
    const double deadline = Now() + timeouts_.ReadTotalTimeoutConstant;
    DWORD total = 0;
    DWORD slice_set = 0;
    BOOL ok = TRUE;
    DWORD error = 0;
    for (double left = deadline - Now(); left > 0 && total < count; left = deadline - Now()) {
        // Rounding up matters for the last slice: 0.4 ms left becomes 1 and not 0, and a total
        // timeout of zero would mean no timeout at all. With 12.3 ms left and slices of 50, the
        // slice is 13.
        const DWORD slice = std::min<DWORD>(options_.slice_ms, static_cast<DWORD>(std::ceil(left)));
        // The port is told only when the length changes, which spares a system call for each full
        // slice.
        if (slice != slice_set) {
            COMMTIMEOUTS sliced = timeouts_;
            sliced.ReadTotalTimeoutConstant = slice;
            real.SetCommTimeouts(handle, &sliced);
            slice_set = slice;
        }
        DWORD got = 0;
        ok = real.ReadFile(handle, buffer + total, count - total, &got, nullptr);
        if (!ok) {
            error = GetLastError();
            break;
        }
        total += got;
        // Asked only while bytes are missing, so a reply that is complete is never marked as
        // stopped.
        if (total < count && Stopping()) {
            stopped = true;
            break;
        }
    }
    COMMTIMEOUTS restore = timeouts_;
    // The driver's own timeouts go back on each way out of the loop, failure and stop included.
    real.SetCommTimeouts(handle, &restore);
    *done = total;
    // Restoring the timeouts may have changed the last error, so the read's own is set again, or 0
    // after a success.
    SetLastError(error);
    return ok;
}

BOOL Win32Interposer::Read(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
    // Other handles, overlapped reads and reads without a place for the count go straight to the
    // system and leave no event.
    if (!IsPort(handle) || overlapped != nullptr || done == nullptr) {
        return real.ReadFile(handle, buffer, count, done, overlapped);
    }
    const double start = Now();
    DWORD got = 0;
    BOOL ok = TRUE;
    bool stopped = false;
    // Returns success with 0 bytes and does not touch the port, which is also how a read that
    // timed out with nothing looks to the driver.
    if (Stopping()) {
        stopped = true;  // gives up at once, as a read whose timeout ran out
    } else if (Sliceable()) {
        ok = SlicedRead(handle, static_cast<char*>(buffer), count, &got, stopped);
    } else {
        ok = real.ReadFile(handle, buffer, count, &got, nullptr);
    }
    const DWORD error = GetLastError();
    *done = got;
    LineEvent event = Event(LineCall::READ, start, ok, error);
    // The count is what the driver asked for and bytes is what it got, so a short read shows as,
    // say, count 20 with 12 bytes.
    event.count = count;
    event.bytes.assign(static_cast<const char*>(buffer), got);
    event.timeout_ms = ReplyTimeout();
    event.stopped = stopped;
    Emit(event);
    return ok;
}

// Once a stop is requested no command goes out: a retry must not reach a compressor after Ctrl-C.
BOOL Win32Interposer::Write(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD done,
                            LPOVERLAPPED overlapped) {
    if (!IsPort(handle) || overlapped != nullptr) {
        return real.WriteFile(handle, bytes, count, done, overlapped);
    }
    const double start = Now();
    DWORD written = 0;
    // Asked once and kept, because the answer can change at any moment and the write, its error
    // and its event must agree.
    const bool stopping = Stopping();
    const BOOL ok = stopping ? FALSE : real.WriteFile(handle, bytes, count, &written, nullptr);
    const DWORD error = stopping ? ERROR_OPERATION_ABORTED : GetLastError();
    if (done != nullptr) {
        *done = written;
    }
    LineEvent event = Event(LineCall::WRITE, start, ok, error);
    // The whole command is recorded even when it was held back or only partly written; count tells
    // how much went out, 0 for one held back.
    event.bytes.assign(static_cast<const char*>(bytes), count);
    event.count = written;
    event.stopped = stopping;
    Emit(event);
    // A write that was held back never reached the system, so its error has to be set here for the
    // driver to read.
    SetLastError(error);
    return ok;
}

void Win32Interposer::Pause(DWORD milliseconds) {
    const double start = Now();
    real.Sleep(milliseconds);
    LineEvent event = Event(LineCall::PAUSE, start, TRUE, 0);
    // The count is the pause asked for; the event's start and end show how long it really took.
    event.count = milliseconds;
    Emit(event);
}

// A wait on anything but the port is the driver's pause on a timer: shown with the time it took.
DWORD Win32Interposer::Wait(HANDLE handle, DWORD milliseconds) {
    if (IsPort(handle)) {
        return real.WaitForSingleObject(handle, milliseconds);
    }
    const double start = Now();
    const DWORD result = real.WaitForSingleObject(handle, milliseconds);
    LineEvent event = Event(LineCall::PAUSE, start, TRUE, 0);
    // The limit passed in says little about a timer, which may end the wait much sooner, so the
    // measured time is reported: 19.6 ms counts as 20.
    event.count = static_cast<uint32_t>(std::lround(event.end_ms - start));
    Emit(event);
    return result;
}

tools::Result<std::unique_ptr<Interposer>> Interpose(void* module, LineListener& listener,
                                                     const InterposeOptions& options) {
    // The hooks can serve a single interposer, and a second one would take the first one's hooks
    // for the system's functions. Destroying the first makes room for another.
    if (active != nullptr) {
        return tools::Failure{"the driver's line functions are interposed already"};
    }
    auto interposer = std::make_unique<Win32Interposer>(listener, options);
    // Set before patching, so that the first call through a patched slot is already traced and
    // does not go around the interposer.
    active = interposer.get();
    interposer->Patch(static_cast<HMODULE>(module));
    // On this way out the unique_ptr destroys the interposer, which clears active, so a later
    // attempt is not refused as a second one.
    if (interposer->patched().empty()) {
        return tools::Failure{"the driver imports none of the line functions from KERNEL32: cannot trace it"};
    }
    return std::unique_ptr<Interposer>(std::move(interposer));
}

}  // namespace zorfr::interposer
