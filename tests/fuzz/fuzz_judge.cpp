// The judge, fed any line traffic: each input line is one event the interposer could report, recorded as
// the tools record it and judged request by request, with the ledger carried from one to the next. Every
// request gets a judgement, and a reading is good only for a reply of its own: a command of this request
// went out, the driver took its reply, and that reply is well-formed for the command it answers.
//
// Lines: "B label" begins a request; "E" ends it and has it judged ("E0 11": result 0, two values stored);
// "W bytes" the driver writes the request's command (the first W's bytes: its attempts repeat it);
// "R bytes" a read brings them, at most what is left of the command's reply ("R5 ab": two of five asked,
// for a command the panels do not know); "C3" a purge finds three bytes waiting; "X bytes" bytes the tool
// read while it waited; "S" the line went quiet; "T40" 40 ms pass. In bytes, \r, \n, \\ and \xHH stand for
// themselves.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fuzz/check.h"
#include "tests/support/fuzz/fuzz_input.h"
#include "tools/judge/judge.h"
#include "tools/judge/reply_shape.h"
#include "tools/trace/recorder.h"

namespace {

using namespace zorfr;
using fuzz::Check;

constexpr uint32_t TIMEOUT_MS = 1000;
// Each event takes this long, so the clock never stands still.
constexpr double EVENT_MS = 1;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string Unescape(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r' || c == 'n') {
            bytes += c == 'r' ? '\r' : '\n';
        } else if (c == 'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

// The number at the front of `text` (at most six digits), and what follows it past one space.
struct Numbered {
    std::optional<uint32_t> number;
    std::string_view rest;
};

Numbered TakeNumber(std::string_view text) {
    std::size_t digits = 0;
    uint32_t number = 0;
    while (digits < text.size() && digits < 6 && text[digits] >= '0' && text[digits] <= '9') {
        number = number * 10 + static_cast<uint32_t>(text[digits] - '0');
        ++digits;
    }
    std::string_view rest = text.substr(digits);
    if (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    return {digits > 0 ? std::optional<uint32_t>(number) : std::nullopt, rest};
}

// The length of the command's reply, which the driver reads; 0 for a command the panels do not know.
uint32_t ReplyLength(const std::string& command) {
    const std::optional<judge::ReplyShape> shape = judge::ShapeOf(command);
    return shape ? static_cast<uint32_t>(shape->length) : 0;
}

class Line {
  public:
    Line() : recorder_([this] { return now_; }, nullptr) {}

    void Take(std::string_view line) {
        if (line.empty()) {
            return;
        }
        const char op = line.front();
        const std::string_view rest = line.substr(1);
        now_ += EVENT_MS;
        switch (op) {
            case 'B':
                Finish();
                recorder_.Begin(std::string(rest));
                begun_ = true;
                command_.clear();
                break;
            case 'E':
                if (begun_) {
                    End(rest);
                }
                break;
            case 'W':
                // The driver's attempts at a request all send its one command.
                command_ = command_.empty() ? Unescape(rest) : command_;
                owed_ = ReplyLength(command_);
                Emit(trace::LineCall::WRITE, command_, 0);
                break;
            case 'R': {
                const Numbered read = TakeNumber(rest);
                // The driver asks for what is left of its command's reply; a read brings at most that.
                std::string bytes = Unescape(read.rest);
                const uint32_t asked =
                    owed_ > 0 ? owed_ : read.number.value_or(static_cast<uint32_t>(bytes.size()));
                bytes.resize(std::min<std::size_t>(bytes.size(), asked));
                owed_ -= std::min<uint32_t>(owed_, static_cast<uint32_t>(bytes.size()));
                Emit(trace::LineCall::READ, bytes, asked);
                break;
            }
            case 'X':
                Emit(trace::LineCall::READ, Unescape(rest), 0, true);
                break;
            case 'C':
                Emit(trace::LineCall::CHECK, "", TakeNumber(rest).number.value_or(0));
                break;
            case 'S':
                Emit(trace::LineCall::SETTLED, "", 0);
                break;
            case 'T':
                now_ += TakeNumber(rest).number.value_or(0);
                break;
            default:
                break;
        }
    }

    // A request left open at the end of the input is judged as the driver failed it.
    void Finish() {
        if (begun_) {
            End("2");
        }
    }

  private:
    void Emit(trace::LineCall call, std::string bytes, uint32_t count, bool by_tool = false) {
        trace::LineEvent event;
        event.call = call;
        event.start_ms = now_;
        now_ += call == trace::LineCall::READ ? static_cast<double>(bytes.size()) : 0;
        event.end_ms = now_;
        event.count = call == trace::LineCall::WRITE ? static_cast<uint32_t>(bytes.size()) : count;
        event.bytes = std::move(bytes);
        event.timeout_ms = TIMEOUT_MS;
        event.by_tool = by_tool;
        recorder_.OnLineEvent(event);
    }

    void End(std::string_view text) {
        const Numbered result = TakeNumber(text);
        judge::DriverOutcome outcome;
        outcome.result = static_cast<int32_t>(result.number.value_or(0) % 3);
        for (const char c : result.rest) {
            outcome.stored.push_back(c == '1');
        }
        recorder_.End(outcome.result == 0 ? "ok" : "failed");
        begun_ = false;
        const trace::RequestTrace& request = recorder_.last();
        const judge::Judgement judgement = judge_.Judge(request, outcome);
        judgement.Reason();
        judgement.Summary();
        if (judgement.good()) {
            CheckOwnReply(request, judgement, outcome);
        }
        judge_.Update(request);
    }

    static void CheckOwnReply(const trace::RequestTrace& request, const judge::Judgement& judgement,
                              const judge::DriverOutcome& outcome) {
        Check(outcome.result == 0 && request.CommandsSent() > 0);
        Check(judgement.answered_on >= 1 &&
              judgement.answered_on <= static_cast<int>(request.attempts.size()));
        Check(judgement.reply_to >= 1 && judgement.reply_to <= judgement.answered_on);
        const trace::Attempt& taken = request.attempts[static_cast<std::size_t>(judgement.answered_on - 1)];
        const trace::Attempt& asked = request.attempts[static_cast<std::size_t>(judgement.reply_to - 1)];
        Check(asked.sent && asked.send_ok);
        const std::optional<judge::ReplyShape> shape = judge::ShapeOf(asked.command);
        // What the driver took: the reply's length of what its reads brought.
        Check(shape.has_value() && judge::WellFormed(*shape, taken.Reply().substr(0, shape->length)));
    }

    double now_ = 0;
    trace::Recorder recorder_;
    judge::LineJudge judge_;
    bool begun_ = false;
    std::string command_;  // the request's, once written
    uint32_t owed_ = 0;    // bytes of its reply the attempt has still to read
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = fuzz::Text(data, size);
    Line line;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        line.Take(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    line.Finish();
    return 0;
}
