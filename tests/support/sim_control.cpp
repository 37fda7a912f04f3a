/*
 * Holds a conversation of single text lines with the simulator: one command goes out, then the
 * answer is read byte by byte up to its newline. The constructor repeats a ping until "OK" comes
 * back, and ready_ stays false if the port is closed or the pings run out.
 */
#include "tests/support/sim_control.h"

#include "tests/support/lines.h"

namespace zorfr::test {
namespace {

constexpr DWORD READ_TIMEOUT_MS = 200;
constexpr int IDLE_READS = 10;  // an answer that has not come after this many quiet reads will not come
constexpr int PINGS = 50;       // the simulator may still be starting when the test does

}  // namespace

SimControl::SimControl(const char* port_variable) : port_(Env(port_variable), READ_TIMEOUT_MS) {
    for (int i = 0; i < PINGS && port_.IsOpen() && !ready_; ++i) {
        ready_ = Send("ping") == "OK";
    }
}

std::string SimControl::Send(const std::string& command) {
    // A late answer to an earlier command would otherwise be taken for the answer to this one.
    port_.DiscardInput();
    port_.Write(command + "\n");
    std::string answer;
    // Empty reads are counted in total, not in a row; when they are used up, whatever part of the
    // answer came is returned.
    for (int idle = 0; idle < IDLE_READS;) {
        const std::string c = port_.ReadSome(1);
        if (c.empty()) {
            ++idle;
            continue;
        }
        if (c == "\n") {
            break;
        }
        if (c != "\r") {
            answer += c;
        }
    }
    return answer;
}

std::string SimControl::Field(const std::string& command, const std::string& key) {
    return AnswerField(Send(command), key);
}

std::string AnswerField(const std::string& answer, const std::string& key) {
    // The added spaces let a key match only as a whole word, and give the last value an end too.
    const std::string spaced = " " + answer + " ";
    const size_t at = spaced.find(" " + key + "=");
    if (at == std::string::npos) {
        return "";
    }
    // The 2 skips the space and the "=": in " OK commands=3 " the match is at 3, the key has 8
    // characters, and the value starts at 13.
    const size_t start = at + key.size() + 2;
    return spaced.substr(start, spaced.find(' ', start) - start);
}

}  // namespace zorfr::test
