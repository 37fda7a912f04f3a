// The one seam between the driver and KERNEL32: every system call the serial layer makes goes through this
// table, so tests can replace the platform with a scripted fake.
#pragma once

#include <windows.h>

namespace zorfr {

struct Win32Api {
    HANDLE(WINAPI* CreateFileA)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    BOOL(WINAPI* CloseHandle)(HANDLE);
    BOOL(WINAPI* GetCommState)(HANDLE, LPDCB);
    BOOL(WINAPI* SetCommState)(HANDLE, LPDCB);
    BOOL(WINAPI* GetCommTimeouts)(HANDLE, LPCOMMTIMEOUTS);
    BOOL(WINAPI* SetCommTimeouts)(HANDLE, LPCOMMTIMEOUTS);
    BOOL(WINAPI* SetupComm)(HANDLE, DWORD, DWORD);
    BOOL(WINAPI* ClearCommError)(HANDLE, LPDWORD, LPCOMSTAT);
    BOOL(WINAPI* ReadFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* WriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    VOID(WINAPI* Sleep)(DWORD);
    // Windows Vista and later; the system's entry looks it up at run time and gives null where it is missing.
    HANDLE(WINAPI* CreateWaitableTimerExW)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
    BOOL(WINAPI* SetWaitableTimer)(HANDLE, const LARGE_INTEGER*, LONG, PTIMERAPCROUTINE, LPVOID, BOOL);
    DWORD(WINAPI* WaitForSingleObject)(HANDLE, DWORD);
    BOOL(WINAPI* QueryPerformanceCounter)(LARGE_INTEGER*);
    BOOL(WINAPI* QueryPerformanceFrequency)(LARGE_INTEGER*);
};

// The table in use: the system's unless a test installed another.
const Win32Api& Platform();
// Installs a replacement table; nullptr restores the system's. Tests only.
void UsePlatform(const Win32Api* api);

}  // namespace zorfr
