#include "serial/win32_api.h"

namespace zorfr {
namespace {

// Each entry calls its KERNEL32 import at the time of the call, through the import table, instead of
// holding the address the import had when the DLL loaded: a diagnostic host that patches the driver's
// imports after LoadLibrary then sees every call. It costs one direct call more.
HANDLE WINAPI CallCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE model) {
    return ::CreateFileA(name, access, share, security, disposition, flags, model);
}
BOOL WINAPI CallCloseHandle(HANDLE handle) {
    return ::CloseHandle(handle);
}
BOOL WINAPI CallGetCommState(HANDLE handle, LPDCB dcb) {
    return ::GetCommState(handle, dcb);
}
BOOL WINAPI CallSetCommState(HANDLE handle, LPDCB dcb) {
    return ::SetCommState(handle, dcb);
}
BOOL WINAPI CallGetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    return ::GetCommTimeouts(handle, timeouts);
}
BOOL WINAPI CallSetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    return ::SetCommTimeouts(handle, timeouts);
}
BOOL WINAPI CallSetupComm(HANDLE handle, DWORD in_queue, DWORD out_queue) {
    return ::SetupComm(handle, in_queue, out_queue);
}
BOOL WINAPI CallClearCommError(HANDLE handle, LPDWORD errors, LPCOMSTAT status) {
    return ::ClearCommError(handle, errors, status);
}
BOOL WINAPI CallReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
    return ::ReadFile(handle, buffer, count, done, overlapped);
}
BOOL WINAPI CallWriteFile(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
    return ::WriteFile(handle, bytes, count, done, overlapped);
}
VOID WINAPI CallSleep(DWORD milliseconds) {
    ::Sleep(milliseconds);
}

using CreateWaitableTimerExWFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);

// Not a static import: XP's KERNEL32 lacks it, and the driver must load there. Looked up at every call, as
// the other entries call their imports at every call.
HANDLE WINAPI CallCreateWaitableTimerExW(LPSECURITY_ATTRIBUTES security, LPCWSTR name, DWORD flags,
                                         DWORD access) {
    const HMODULE kernel32 = ::GetModuleHandleA("KERNEL32.dll");
    const FARPROC found =
        kernel32 != nullptr ? ::GetProcAddress(kernel32, "CreateWaitableTimerExW") : nullptr;
    if (found == nullptr) {
        return nullptr;
    }
    const auto create = reinterpret_cast<CreateWaitableTimerExWFunction>(reinterpret_cast<void*>(found));
    return create(security, name, flags, access);
}
BOOL WINAPI CallSetWaitableTimer(HANDLE timer, const LARGE_INTEGER* due, LONG period,
                                 PTIMERAPCROUTINE routine, LPVOID argument, BOOL resume) {
    return ::SetWaitableTimer(timer, due, period, routine, argument, resume);
}
DWORD WINAPI CallWaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return ::WaitForSingleObject(handle, milliseconds);
}
BOOL WINAPI CallQueryPerformanceCounter(LARGE_INTEGER* count) {
    return ::QueryPerformanceCounter(count);
}
BOOL WINAPI CallQueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    return ::QueryPerformanceFrequency(frequency);
}

const Win32Api SYSTEM = {
    CallCreateFileA,
    CallCloseHandle,
    CallGetCommState,
    CallSetCommState,
    CallGetCommTimeouts,
    CallSetCommTimeouts,
    CallSetupComm,
    CallClearCommError,
    CallReadFile,
    CallWriteFile,
    CallSleep,
    CallCreateWaitableTimerExW,
    CallSetWaitableTimer,
    CallWaitForSingleObject,
    CallQueryPerformanceCounter,
    CallQueryPerformanceFrequency,
};

const Win32Api* installed = nullptr;

}  // namespace

const Win32Api& Platform() {
    return installed != nullptr ? *installed : SYSTEM;
}

void UsePlatform(const Win32Api* api) {
    installed = api;
}

}  // namespace zorfr
