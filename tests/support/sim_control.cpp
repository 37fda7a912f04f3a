#include "tests/support/sim_control.h"

#include <windows.h>

#include "tests/support/lines.h"

namespace zorfr::test {

SimControl::SimControl(const char* port_variable) {
    handle_ = CreateFileA(Env(port_variable).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        return;
    }
    COMMTIMEOUTS timeouts{0, 0, 200, 0, 0};
    SetCommTimeouts(handle_, &timeouts);
    for (int i = 0; i < 50 && !ready_; ++i) {
        ready_ = Send("ping") == "OK";
    }
}

SimControl::~SimControl() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
    }
}

std::string SimControl::Send(const std::string& command) {
    PurgeComm(handle_, PURGE_RXCLEAR);
    const std::string line = command + "\n";
    DWORD done = 0;
    WriteFile(handle_, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
    std::string answer;
    char c = 0;
    for (int idle = 0; idle < 10;) {
        DWORD got = 0;
        if (!ReadFile(handle_, &c, 1, &got, nullptr) || got == 0) {
            ++idle;
            continue;
        }
        if (c == '\n') {
            break;
        }
        if (c != '\r') {
            answer += c;
        }
    }
    return answer;
}

std::string SimControl::Field(const std::string& command, const std::string& key) {
    const std::string answer = " " + Send(command) + " ";
    const size_t at = answer.find(" " + key + "=");
    if (at == std::string::npos) {
        return "";
    }
    const size_t start = at + key.size() + 2;
    return answer.substr(start, answer.find(' ', start) - start);
}

}  // namespace zorfr::test
