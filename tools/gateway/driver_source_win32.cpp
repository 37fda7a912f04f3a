#include <algorithm>
#include <array>
#include <map>

#include "tools/common/direct_port_win32.h"
#include "tools/common/driver_loader.h"
#include "tools/common/printable.h"
#include "tools/common/session.h"
#include "tools/common/settings.h"
#include "tools/gateway/driver_source.h"
#include "tools/interposer/interposer.h"
#include "tools/judged_call/judged_call.h"
#include "tools/judged_call/line_watch.h"
#include "tools/trace/recorder.h"
#include "tools/trace/trace_format.h"

namespace zorfr::gateway {
namespace {

// A stoppable reply read waits this long at a time: how soon a Ctrl-C ends a request.
constexpr uint32_t READ_SLICE_MS = 50;

// The port itself failed (a read or a write refused by the system), not the panel.
bool PortFailed(const trace::RequestTrace& request) {
    // An attempt that was not sent, or was withheld, does not count as a failed send. One failed
    // read in any attempt is enough, even if a later attempt went well.
    for (const trace::Attempt& attempt : request.attempts) {
        if (attempt.sent && !attempt.send_ok && !attempt.withheld) {
            return true;
        }
        for (const trace::ReadRecord& read : attempt.reads) {
            if (!read.ok) {
                return true;
            }
        }
    }
    return false;
}

bool NoAnswer(const judge::Judgement& judgement) {
    // Only the first finding is looked at, so NO_ANSWER further down the list does not count; an
    // empty list gives false.
    return !judgement.findings.empty() && judgement.findings.front().problem == judge::Problem::NO_ANSWER;
}

class Driver : public DriverSource {
  public:
    // The recorder's clock reads 0 until Watch has set the interposer.
    Driver(std::unique_ptr<tools::DriverLog> driver_log, tools::LoadedDriver loaded, EventLog& log,
           const std::atomic<bool>& stop)
        : driver_log_(std::move(driver_log)),
          loaded_(std::move(loaded)),
          log_(log),
          stop_(stop),
          recorder_([this] { return interposer_ ? interposer_->Now() : 0.0; }, nullptr),
          session_(loaded_.entry) {}

    std::string Watch() {
        Result<std::unique_ptr<interposer::Interposer>> installed = interposer::Interpose(
            loaded_.module, recorder_,
            {&stop_, READ_SLICE_MS, [this] { return yield_to_ != nullptr && yield_to_->load(); }});
        if (!installed) {
            return installed.error();
        }
        interposer_ = std::move(*installed);
        watch_ = judged_call::LineWatch(recorder_, interposer_.get());
        return "";
    }

    std::string path() const override { return loaded_.path; }
    LineSettings DefaultLine() override { return session_.Info().default_line; }

    // Parses each gate once and keeps the result for Read and Write. It stops at the first
    // refusal, with the gates before it already stored.
    std::string Prepare(const std::vector<int>& panels, const DriverLine& line) override {
        line_ = line;
        for (const int panel : panels) {
            for (std::size_t k = 0; k < PanelGates().size(); ++k) {
                const std::string address = GateAddress(panel, k);
                tools::Gate gate;
                // A gate of more than one value has its own parser. Read makes the same choice
                // from the same table, and the two must agree.
                const bool block = PanelGates()[k].values > 1;
                const int32_t result =
                    block ? session_.ParseBlock(address, gate) : session_.ParseGate(address, gate);
                if (result != RESULT_OK) {
                    return "the driver refuses the gate " + address;
                }
                gates_[{panel, k}] = gate;
            }
            tools::Gate start_stop;
            // The start/stop gate is kept apart from the others; its address is the first two
            // characters of the panel's first gate address followed by R.
            if (session_.ParseGate(GateAddress(panel, 0).substr(0, 2) + "R", start_stop) != RESULT_OK) {
                return "the driver refuses the gate " + std::to_string(panel) + "R";
            }
            start_stop_[panel] = start_stop;
        }
        Forward();
        return "";
    }

    std::string Open() override {
        // The horizon as zorfr-cli's default: a reply later than four tries and a second is lost.
        watch_.SetLine(tools::DriverTimeoutMs(line_.timeout_ms), std::nullopt);
        watch_.Begin("open");
        const int32_t result =
            session_.Open({line_.device, tools::TimeoutTicks(line_.timeout_ms), line_.line});
        watch_.EndQuietly(result);
        Forward();
        if (result == RESULT_OK) {
            return "";
        }
        // The session lets go of the port before WhyNotOpen tries it: Windows gives a serial port
        // to one holder at a time, and the probe could otherwise run into the driver's own handle.
        session_.Close();
        // The finding names the port first: "\\.\COM249: no such port on this PC ...".
        const std::string why = WhyNotOpen();
        // An empty reason means that the tool could open the port itself, so the driver's result
        // code is all there is to report.
        return why.empty()
                   ? "the driver could not open " + line_.device + " (" + tools::ResultName(result) + ")"
                   : why;
    }

    void Close() override {
        watch_.Begin("close");
        // The close runs first, as the argument, and EndQuietly then gets its result.
        watch_.EndQuietly(session_.Close());
        Forward();
    }

    Reading Read(int panel, std::size_t gate, const std::atomic<bool>* yield_to, Then then) override {
        const tools::Gate& address = gates_.at({panel, gate});
        const bool block = PanelGates()[gate].values > 1;
        Reading reading;
        // The interposer's hooks run on this thread, inside the call: the pointer needs no lock.
        yield_to_ = yield_to;
        struct Whole {
            const std::atomic<bool>*& yield_to;
            ~Whole() { yield_to = nullptr; }
        } whole{yield_to_};
        // The run's first read, on a line that was not quiet, is made again once it is quiet, as zorfr-cli
        // does. Before a pause the watch looks for a second reply itself; before a request, that request's
        // trace shows it (taken below, for the reading before this one).
        const judged_call::LineWatch::Next next =
            then == Then::PAUSE ? judged_call::LineWatch::Next::SHOWN : judged_call::LineWatch::Next::MORE;
        const judged_call::Judged judged = judged_call::JudgeRead(watch_, address.text, next, [&] {
            reading.values = {};
            return block ? ReadBlock(address, reading) : ReadOne(address, reading);
        });
        reading.revises = Revision();
        const int32_t result = judged.outcome.result;
        const std::vector<bool>& stored = judged.outcome.stored;
        const std::optional<judge::Judgement>& judgement = judged.how;
        Forward();
        if (yield_to_ != nullptr && recorder_.last().stopped) {  // gave way to a write
            reading.cut = true;
            return reading;
        }
        reading.line_lost = PortFailed(recorder_.last());
        const bool all_stored = std::all_of(stored.begin(), stored.end(), [](bool s) { return s; });
        if (!judgement) {
            reading.verdict = Status::FAILED;
            reading.reason = "the reading could not be judged";
            return reading;
        }
        reading.no_answer = NoAnswer(*judgement);
        if (judgement->verdict == judge::Verdict::GOOD && result == RESULT_OK && all_stored) {
            reading.verdict = Status::GOOD;
            return reading;
        }
        const bool suspect = judgement->verdict == judge::Verdict::SUSPECT ||
                             (judgement->verdict == judge::Verdict::GOOD && result == RESULT_OK);
        reading.verdict = suspect ? Status::SUSPECT : Status::FAILED;
        reading.reason = judgement->Reason();
        if (reading.reason.empty()) {
            reading.reason =
                suspect ? "values not understood" : "the driver gave " + tools::ResultName(result);
        }
        return reading;
    }

    WriteOutcome Write(int panel, bool start) override {
        const tools::Gate& gate = start_stop_.at(panel);
        // A command is sent once: never made again, whatever the line was like.
        const judged_call::Judged judged =
            judged_call::JudgeCall(watch_, gate.text, judged_call::LineWatch::Next::MORE, [&] {
                return judged_call::CallOutcome{session_.Write(gate, start ? 1 : 0), {}};
            });
        const int32_t result = judged.outcome.result;
        const std::optional<judge::Judgement>& judgement = judged.how;
        Forward();
        WriteOutcome outcome;
        outcome.revises = Revision();
        outcome.line_lost = PortFailed(recorder_.last());
        const std::string reason = judgement ? judgement->Reason() : "";
        if (result == RESULT_OK && judgement && judgement->good()) {
            outcome.result = WriteResult::ACKNOWLEDGED;
            return outcome;
        }
        if (result == RESULT_REJECTED) {
            outcome.result = WriteResult::REFUSED;
            outcome.reason = reason.empty() ? "refused by the panel (it obeys only in remote mode)" : reason;
            return outcome;
        }
        outcome.result = WriteResult::FAILED;
        outcome.reason =
            (reason.empty() ? "not acknowledged" : reason) +
            "; the panel may have obeyed: check the compressor (the gateway does not send it again)";
        return outcome;
    }

    std::string LastExchange() const override {
        std::string text;
        for (const trace::Attempt& a : recorder_.last().attempts) {
            if (!a.sent) {
                continue;
            }
            const std::string reply = a.Reply();
            text += (text.empty() ? "" : "; ") + std::string("sent ") + tools::Printable(a.command) +
                    (reply.empty() ? ", no reply" : ", got " + tools::Printable(reply)) + " in " +
                    trace::Milliseconds(a.ReplyEndMs() - a.sent_ms);
        }
        return text;
    }

  private:
    // What the call just judged says against the reading before it, judged good.
    std::optional<std::string> Revision() {
        const std::optional<judge::Finding> finding = watch_.TakeRevision();
        return finding ? std::optional<std::string>(finding->what) : std::nullopt;
    }

    judged_call::CallOutcome ReadBlock(const tools::Gate& address, Reading& reading) {
        const tools::BlockValue value = session_.ReadBlock(address);
        judged_call::CallOutcome outcome{value.result, {}};
        for (std::size_t n = 0; n < value.values.size(); ++n) {
            outcome.stored.push_back(value.values[n].has_value());
            reading.values[n] = value.values[n].value_or(0);
        }
        return outcome;
    }

    judged_call::CallOutcome ReadOne(const tools::Gate& address, Reading& reading) {
        const tools::GateValue value = session_.Read(address);
        reading.values[0] = value.value.value_or(0);
        return {value.result, {value.value.has_value()}};
    }

    // Why the port does not open, as the tool's own open of it finds; empty when it opens for the tool.
    std::string WhyNotOpen() const {
        // These are the settings Prepare stored, the same ones the driver's own open was given.
        const LineSettings& l = line_.line;
        const tools::PortSettings port{line_.device, l.baud, static_cast<uint8_t>(l.data_bits),
                                       static_cast<uint8_t>(l.parity), static_cast<uint8_t>(l.stop_bits)};
        const tools::OpenResult opened = tools::OpenWin32Port(port);
        const auto* failure = std::get_if<tools::OpenFailure>(&opened);
        if (failure == nullptr) {
            return "";
        }
        const tools::OpenWhy why = tools::WhyNotOpened(port, *failure);
        return why.what + (why.todo.empty() ? "" : "; " + why.todo);
    }

    // The driver's messages, each an event; on the console only with -v.
    void Forward() {
        for (const std::string& message : driver_log_->Take()) {
            log_.Log({"driver", "driver: " + message, {{"message", message}}, true});
        }
    }

    std::unique_ptr<tools::DriverLog> driver_log_;  // the console log hands it every message
    tools::LoadedDriver loaded_;
    EventLog& log_;
    const std::atomic<bool>& stop_;
    trace::Recorder recorder_;
    std::unique_ptr<interposer::Interposer> interposer_;  // after the recorder: its hooks call it
    judged_call::LineWatch watch_;
    tools::Session session_;
    DriverLine line_{};
    std::map<std::pair<int, std::size_t>, tools::Gate> gates_;
    std::map<int, tools::Gate> start_stop_;
    const std::atomic<bool>* yield_to_ = nullptr;  // during a reading that gives way to writes
};

}  // namespace

std::string GatewayFolder() {
    return tools::ProgramFolder();
}

Result<std::unique_ptr<DriverSource>> LoadDriverSource(const std::string& driver, EventLog& log,
                                                       const std::atomic<bool>& stop) {
    // The driver's log is bound before it loads; the Driver that forwards it comes after.
    auto driver_log = std::make_unique<tools::DriverLog>();
    driver_log->set_shown(tools::Shown::NONE);
    const Result<tools::LoadedDriver> loaded = tools::LoadDriver(driver, *driver_log);
    if (!loaded) {
        return Failure{loaded.error()};
    }
    // The log lives on the heap, so its address stays the same when ownership moves and what
    // LoadDriver bound to it still holds.
    auto source = std::make_unique<Driver>(std::move(driver_log), *loaded, log, stop);
    const std::string refusal = source->Watch();
    if (!refusal.empty()) {
        // Without the line in view no reading can be judged, and none may be served as good.
        return Failure{"the driver's line cannot be watched (" + refusal + "): no reading could be judged"};
    }
    return std::unique_ptr<DriverSource>(std::move(source));
}

}  // namespace zorfr::gateway
