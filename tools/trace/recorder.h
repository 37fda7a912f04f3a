// Turns the interposer's events into requests and attempts, and prints each event as it happens.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/trace/line_event.h"
#include "tools/trace/request_trace.h"
#include "tools/trace/sink.h"
#include "tools/trace/trace_format.h"

namespace zorfr::trace {

class Recorder : public LineListener {
  public:
    using Clock = std::function<double()>;  // ms, the interposer's clock

    // Without a sink the requests are recorded and nothing is printed.
    Recorder(Clock clock, TraceSink* sink) : clock_(std::move(clock)), sink_(sink) {}

    // Around each call into the driver. `note` (ok, failed, ...) ends the request's trace.
    void Begin(std::string label);
    void End(std::string_view note = {});

    void OnLineEvent(const LineEvent& event) override;
    // A line of the tool's own in the trace, stamped as the request begun last.
    void Note(std::string_view text);

    // The request begun last, with what arrived after it while the tool waited for a quiet line.
    const RequestTrace& last() const { return request_; }

  private:
    static RequestTrace Unbegun();
    Attempt& NewAttempt();
    Attempt* Current();
    void OnCheck(const LineEvent& event);
    void OnRead(const LineEvent& event);
    void OnWrite(const LineEvent& event);
    void OnSettle(const LineEvent& event);
    void OnSetup(const LineEvent& event);
    Stamp StampAt(double ms, int attempt) const;
    void Print(const std::string& line);
    void Print(const std::vector<std::string>& lines);

    Clock clock_;
    TraceSink* sink_;
    RequestTrace request_ = Unbegun();
    bool open_ = false;
    bool purging_ = false;
    uint32_t shown_timeout_ = 0;
    LineSetup setup_{};
};

}  // namespace zorfr::trace
