/*
 * Wraps an opener so that the port it yields reports its traffic to a trace sink. TracedOpener
 * logs how the open went and, on success, puts a TracedPort around the port, which passes calls to
 * the inner port and hands back the results unchanged. Times are counted from the wrapping, on the
 * inner port's own clock.
 */
#include "tools/cli/doctor/traced_port.h"

#include "tools/trace/trace_format.h"

namespace zorfr::cli::doctor {
namespace {

constexpr std::string_view LABEL = "doctor";

class TracedPort : public Port {
  public:
    // port_ must stay declared before start_ms_: members are initialized in that order, and
    // start_ms_ asks the port for the time.
    TracedPort(std::unique_ptr<Port> port, trace::TraceSink& sink)
        : port_(std::move(port)), sink_(sink), start_ms_(port_->Now()) {}

    bool Write(std::string_view bytes) override {
        // Taken before the write, so the line shows when sending began even if the write blocks.
        const double at = Now();
        const bool ok = port_->Write(bytes);
        Print(at, "->", bytes, ok ? "" : "write failed");
        return ok;
    }
    std::string Read(std::size_t most, uint32_t wait_ms) override {
        std::string bytes = port_->Read(most, wait_ms);
        if (!bytes.empty()) {
            Print(Now(), "<-", bytes, "");
        }
        return bytes;
    }
    uint32_t TakeLineErrors() override {
        const uint32_t errors = port_->TakeLineErrors();
        if (errors != 0) {
            sink_.Line(trace::EventLine(Stamp(Now()), "line errors: " + trace::LineErrorsText(errors)));
        }
        return errors;
    }
    double Now() override { return port_->Now(); }

  private:
    trace::Stamp Stamp(double at) const { return {LABEL, at - start_ms_, 0}; }
    void Print(double at, std::string_view arrow, std::string_view bytes, std::string_view outcome) {
        for (const std::string& line : trace::BytesLines(Stamp(at), arrow, bytes, outcome)) {
            sink_.Line(line);
        }
    }

    std::unique_ptr<Port> port_;
    trace::TraceSink& sink_;
    double start_ms_;
};

}  // namespace

PortOpener TracedOpener(PortOpener open, trace::TraceSink& sink) {
    return [open = std::move(open), &sink](const PortSettings& settings) -> OpenResult {
        OpenResult opened = open(settings);
        if (auto* port = std::get_if<std::unique_ptr<Port>>(&opened)) {
            // Stamped 0 because the time base starts only when the TracedPort is constructed, on
            // the next line.
            sink.Line(trace::EventLine({LABEL, 0, 0}, "open " + settings.device));
            return std::unique_ptr<Port>(std::make_unique<TracedPort>(std::move(*port), sink));
        }
        sink.Line(trace::EventLine(
            {LABEL, 0, 0}, "open " + settings.device +
                               " failed: " + trace::SystemErrorText(std::get<OpenFailure>(opened).error)));
        return opened;
    };
}

}  // namespace zorfr::cli::doctor
