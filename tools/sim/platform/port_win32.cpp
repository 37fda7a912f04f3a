// Windows COM ports (and standard input) for the simulator. COM handles cannot be polled, so a read
// waits through the port's read timeouts: it returns as soon as a byte is there, or after the timeout.
#include <windows.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "tools/sim/port.h"

namespace zorfr::sim {
namespace {

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = "error " + std::to_string(code);
    if (length > 0 && text != nullptr) {
        std::string_view words(text, length);
        while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) {
            words.remove_suffix(1);
        }
        message += " (" + std::string(words) + ")";
    }
    LocalFree(text);
    return message;
}

std::string LastError(std::string_view what) {
    return std::string(what) + ": " + SystemMessage(GetLastError());
}

// COM10 and above open only through the device namespace; it works for COM1-9 too.
std::string DeviceName(const std::string& name) {
    const bool com = name.size() > 3 && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), 3,
                                                       "COM", 3) == CSTR_EQUAL;
    return com ? "\\\\.\\" + name : name;
}

BYTE ParityCode(char parity) {
    constexpr std::string_view ORDER = "NOEMS";  // NOPARITY .. SPACEPARITY
    return static_cast<BYTE>(ORDER.find(parity));
}

DCB LineState(DCB state, const LineSettings& line) {
    state.BaudRate = static_cast<DWORD>(line.baud);
    state.ByteSize = static_cast<BYTE>(line.data_bits);
    state.Parity = ParityCode(line.parity);
    state.StopBits = line.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    state.fBinary = TRUE;
    state.fParity = line.parity != 'N';
    state.fOutxCtsFlow = FALSE;
    state.fOutxDsrFlow = FALSE;
    state.fDtrControl = DTR_CONTROL_ENABLE;
    state.fRtsControl = RTS_CONTROL_ENABLE;
    state.fDsrSensitivity = FALSE;
    state.fOutX = FALSE;
    state.fInX = FALSE;
    state.fErrorChar = FALSE;
    state.fNull = FALSE;
    state.fAbortOnError = FALSE;
    return state;
}

// A pty behind a Wine COM port forces 8 data bits and no parity and refuses a change asking only for
// those; what it did take is all that can be had from it.
bool TookAllButSizeAndParity(HANDLE handle, const DCB& wanted) {
    DCB got{};
    got.DCBlength = sizeof got;
    return GetCommState(handle, &got) && got.BaudRate == wanted.BaudRate && got.StopBits == wanted.StopBits;
}

Refusal Configure(HANDLE handle, const LineSettings& line) {
    DCB state{};
    state.DCBlength = sizeof state;
    if (!GetCommState(handle, &state)) {
        return LastError("not a serial port");
    }
    const DCB wanted = LineState(state, line);
    if (!SetCommState(handle, const_cast<DCB*>(&wanted)) && !TookAllButSizeAndParity(handle, wanted)) {
        return LastError("cannot set the line");
    }
    SetupComm(handle, 4096, 4096);
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return std::nullopt;
}

class ComPort final : public Port {
  public:
    explicit ComPort(HANDLE handle) : handle_(handle) {}
    ~ComPort() override { CloseHandle(handle_); }
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    std::optional<std::size_t> Read(std::span<char> buffer, std::chrono::milliseconds timeout) override {
        // A zero constant would mean "wait forever" in this mode.
        const DWORD wait = static_cast<DWORD>(std::max<long long>(1, timeout.count()));
        if (wait != wait_ && !SetWait(wait)) {
            return std::nullopt;
        }
        DWORD got = 0;
        if (!ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            error_ = LastError("read");
            return std::nullopt;
        }
        return got;
    }

    bool Write(std::string_view bytes) override {
        DWORD put = 0;
        if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
            put != bytes.size()) {
            error_ = LastError("write");
            return false;
        }
        return true;
    }

    std::string Error() const override { return error_; }

  private:
    // MAXDWORD, MAXDWORD, n: give what is there at once, else wait up to n ms for the first byte.
    bool SetWait(DWORD wait) {
        COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, wait, 0, 0};
        if (!SetCommTimeouts(handle_, &timeouts)) {
            error_ = LastError("timeouts");
            return false;
        }
        wait_ = wait;
        return true;
    }

    HANDLE handle_;
    DWORD wait_ = 0;
    std::string error_;
};

// Standard input may be a console, a pipe or a file (or, under Wine, a Unix pipe), and none of them can be
// waited on with a timeout alike; a thread of its own blocks on it and hands over what it reads. It is
// left to end with the process, so it shares nothing with the port but what it holds itself.
class InputPort final : public Port {
  public:
    explicit InputPort(HANDLE handle) : shared_(std::make_shared<Shared>()) {
        std::thread([shared = shared_, handle] {
            std::array<char, 256> buffer{};
            DWORD got = 0;
            while (ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
                   got > 0) {
                const std::lock_guard lock(shared->mutex);
                shared->data.append(buffer.data(), got);
                shared->changed.notify_one();
            }
            const std::lock_guard lock(shared->mutex);
            shared->closed = true;
            shared->changed.notify_one();
        }).detach();
    }

    std::optional<std::size_t> Read(std::span<char> buffer, std::chrono::milliseconds timeout) override {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait_for(lock, timeout, [&] { return !shared_->data.empty() || shared_->closed; });
        if (shared_->data.empty()) {
            return shared_->closed ? std::nullopt : std::optional<std::size_t>(0);
        }
        const std::size_t count = std::min(buffer.size(), shared_->data.size());
        shared_->data.copy(buffer.data(), count);
        shared_->data.erase(0, count);
        return count;
    }

    bool Write(std::string_view) override { return false; }
    std::string Error() const override { return "end of input"; }

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::string data;
        bool closed = false;
    };

    std::shared_ptr<Shared> shared_;
};

}  // namespace

Result<std::unique_ptr<Port>> OpenSerialPort(const std::string& name, const LineSettings& line) {
    const HANDLE handle = CreateFileA(DeviceName(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Failure{"cannot open " + name + ": " + SystemMessage(GetLastError())};
    }
    auto port = std::make_unique<ComPort>(handle);
    if (Refusal refusal = Configure(handle, line)) {
        return Failure{"cannot open " + name + ": " + *refusal};
    }
    return std::unique_ptr<Port>(std::move(port));
}

Result<std::unique_ptr<Port>> OpenStandardInput() {
    return std::unique_ptr<Port>(std::make_unique<InputPort>(GetStdHandle(STD_INPUT_HANDLE)));
}

}  // namespace zorfr::sim
