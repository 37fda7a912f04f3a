// A serial port for the doctor: reads that give what waits without waiting, and a short poll for the first
// byte, so that every byte's arrival is timed to a few milliseconds.
#include "tools/common/direct_port_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace zorfr::tools {
namespace {

constexpr DWORD POLL_MS = 2;
constexpr DWORD QUEUE_SIZE = 4096;

class Win32Port : public Port {
  public:
    Win32Port(HANDLE handle, const DCB& found, bool listen_only)
        : handle_(handle), found_(found), listen_only_(listen_only) {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
    }
    // The port is left with the settings it was found with, as the program that opens it next (the driver,
    // after scan's first pass) may expect them; and a pty refuses a setting whose only change is the parity
    // it cannot keep (see the platform notes), which the driver's would be after the tool's.
    ~Win32Port() override {
        SetCommState(handle_, &found_);
        CloseHandle(handle_);
    }
    Win32Port(const Win32Port&) = delete;
    Win32Port& operator=(const Win32Port&) = delete;

    bool Write(std::string_view bytes) override {
        if (listen_only_) {
            return false;
        }
        DWORD written = 0;
        return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }

    std::string Read(std::size_t most, uint32_t wait_ms) override {
        const double until = Now() + wait_ms;
        DWORD waiting = Waiting();
        while (waiting == 0 && Now() < until) {
            Sleep(POLL_MS);
            waiting = Waiting();
        }
        std::string bytes(std::min<std::size_t>(waiting, most), '\0');
        DWORD got = 0;
        if (!bytes.empty() &&
            !ReadFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
            got = 0;
        }
        bytes.resize(got);
        return bytes;
    }

    uint32_t TakeLineErrors() override {
        Waiting();
        const uint32_t errors = errors_;
        errors_ = 0;
        return errors;
    }

    double Now() override {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - start_.QuadPart) * 1000.0 /
               static_cast<double>(frequency_.QuadPart);
    }

  private:
    // ClearCommError clears the flags it reports: they are gathered here until taken.
    DWORD Waiting() {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status)) {
            return 0;
        }
        errors_ |= errors;
        return status.cbInQue;
    }

    HANDLE handle_;
    DCB found_;
    bool listen_only_;
    uint32_t errors_ = 0;
    LARGE_INTEGER frequency_{};
    LARGE_INTEGER start_{};
};

// A listener's DCB keeps the DTR and RTS lines as it found them: only speed and format are set.
std::variant<std::unique_ptr<Port>, OpenFailure> Configure(HANDLE handle, const PortSettings& settings,
                                                           bool listen_only) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) {
        return OpenFailure{OpenProblem::NOT_A_SERIAL_PORT, GetLastError()};
    }
    const DCB found = dcb;
    dcb.BaudRate = settings.baud;
    dcb.ByteSize = settings.data_bits;
    dcb.Parity = settings.parity;
    dcb.StopBits = settings.stop_bits;
    dcb.fBinary = 1;
    dcb.fParity = settings.parity != NOPARITY;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fAbortOnError = 0;
    if (!SetCommState(handle, &dcb)) {
        return OpenFailure{OpenProblem::SETTINGS_REFUSED, GetLastError()};
    }
    SetupComm(handle, QUEUE_SIZE, QUEUE_SIZE);
    COMMTIMEOUTS at_once{MAXDWORD, 0, 0, 0, 0};  // a read gives what waits and returns
    SetCommTimeouts(handle, &at_once);
    if (listen_only) {
        PurgeComm(handle, PURGE_RXCLEAR);  // what waited from before is no part of what is heard
    }
    return std::unique_ptr<Port>(std::make_unique<Win32Port>(handle, found, listen_only));
}

OpenResult Open(const PortSettings& settings, bool listen_only) {
    const DWORD access = listen_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    HANDLE handle = CreateFileA(settings.device.c_str(), access, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return OpenFailure{ProblemOfOpenError(error), error};
    }
    OpenResult result = Configure(handle, settings, listen_only);
    if (std::holds_alternative<OpenFailure>(result)) {
        CloseHandle(handle);
    }
    return result;
}

}  // namespace

OpenResult OpenWin32Port(const PortSettings& settings) {
    return Open(settings, false);
}

OpenResult OpenWin32Tap(const PortSettings& settings) {
    return Open(settings, true);
}

std::vector<std::string> SerialPortNames() {
    std::vector<std::pair<int, std::string>> ports;
    // Every COMn the system knows, as the device names it maps (one buffer, names ended by NULs).
    std::string names(1 << 16, '\0');
    const DWORD size = QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()));
    for (std::size_t at = 0; at < size && names[at] != '\0'; at += std::strlen(names.data() + at) + 1) {
        const std::string name(names.data() + at);
        if (name.size() > 3 && name.compare(0, 3, "COM") == 0 &&
            name.find_first_not_of("0123456789", 3) == std::string::npos && name.size() <= 6) {
            ports.emplace_back(std::stoi(name.substr(3)), name);
        }
    }
    std::sort(ports.begin(), ports.end());
    std::vector<std::string> sorted;
    for (const auto& port : ports) {
        sorted.push_back(port.second);
    }
    return sorted;
}

}  // namespace zorfr::tools
