// The interposer on Windows, shared by its two halves: the patched imports that pass the driver's calls on
// (interposer_win32.cpp), and the tool's own reads of the driver's port between its calls
// (own_reads_win32.cpp).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tools/interposer/interposer.h"

namespace zorfr::interposer {

// The functions the hooks pass each call on to: what the driver's import slots held before the patch.
struct Real {
    decltype(&::CreateFileA) CreateFileA = ::CreateFileA;
    decltype(&::CloseHandle) CloseHandle = ::CloseHandle;
    decltype(&::GetCommState) GetCommState = ::GetCommState;
    decltype(&::SetCommState) SetCommState = ::SetCommState;
    decltype(&::GetCommTimeouts) GetCommTimeouts = ::GetCommTimeouts;
    decltype(&::SetCommTimeouts) SetCommTimeouts = ::SetCommTimeouts;
    decltype(&::SetupComm) SetupComm = ::SetupComm;
    decltype(&::ClearCommError) ClearCommError = ::ClearCommError;
    decltype(&::ReadFile) ReadFile = ::ReadFile;
    decltype(&::WriteFile) WriteFile = ::WriteFile;
    decltype(&::Sleep) Sleep = ::Sleep;
    decltype(&::WaitForSingleObject) WaitForSingleObject = ::WaitForSingleObject;
};

struct Slot {
    ULONG_PTR* slot;
    ULONG_PTR original;
};

class Win32Interposer : public Interposer {
  public:
    Win32Interposer(trace::LineListener& listener, const InterposeOptions& options)
        : listener_(listener), options_(options) {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
    }
    ~Win32Interposer() override;  // puts the slots back

    const std::vector<std::string>& patched() const override { return patched_; }
    double Now() const override;
    uint32_t Waiting() override;
    QuietLine WaitUntil(uint32_t limit_ms, uint32_t quiet_ms, const std::function<bool()>& done,
                        Awaited awaited) override;

    void Patch(HMODULE module);

    HANDLE CreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                      DWORD disposition, DWORD flags, HANDLE model);
    BOOL Close(HANDLE handle);
    BOOL GetState(HANDLE handle, LPDCB dcb);
    BOOL SetState(HANDLE handle, LPDCB dcb);
    BOOL GetTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts);
    BOOL SetTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts);
    BOOL Setup(HANDLE handle, DWORD in_queue, DWORD out_queue);
    BOOL Check(HANDLE handle, LPDWORD errors, LPCOMSTAT status);
    BOOL Read(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
    BOOL Write(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
    void Pause(DWORD milliseconds);
    DWORD Wait(HANDLE handle, DWORD milliseconds);

  private:
    bool IsPort(HANDLE handle) const { return port_ != nullptr && handle == port_; }
    bool Stopping() const {
        return (options_.stop != nullptr && options_.stop->load()) || (options_.cut && options_.cut());
    }
    bool Sliceable() const;
    BOOL SlicedRead(HANDLE handle, char* buffer, DWORD count, DWORD* done, bool& stopped);
    trace::LineEvent Event(trace::LineCall call, double start, BOOL ok, DWORD error) const;
    // Runs a call that is passed on as it is, and gives its event, timed, with the system's error.
    template <typename Call>
    trace::LineEvent Traced(trace::LineCall call, BOOL& ok, Call pass_on) {
        const double start = Now();
        ok = pass_on();
        return Event(call, start, ok, GetLastError());
    }
    void Emit(const trace::LineEvent& event);
    uint32_t ReplyTimeout() const { return timeouts_known_ ? timeouts_.ReadTotalTimeoutConstant : 0; }

    trace::LineListener& listener_;
    InterposeOptions options_;
    LARGE_INTEGER frequency_{};
    LARGE_INTEGER start_{};
    std::vector<Slot> slots_;
    std::vector<std::string> patched_;
    HANDLE port_ = nullptr;
    COMMTIMEOUTS timeouts_{};  // the driver's, as it last set them on the port
    bool timeouts_known_ = false;

  public:
    Real real;
};

}  // namespace zorfr::interposer
