// zorfr-cli's own run as a capture (--capture): what the driver wrote and read on its line, as a tap would
// have heard it, passed on to the trace's recorder unchanged. The file is begun at the driver's first
// SetCommState, whose settings its comment names.
#pragma once

#include <memory>
#include <string>

#include "tools/capture/pcapng.h"
#include "tools/trace/line_event.h"

namespace zorfr::cli::listen {

class TraceCapture : public trace::LineListener {
  public:
    TraceCapture(trace::LineListener& next, std::string path) : next_(next), path_(std::move(path)) {}

    void OnLineEvent(const trace::LineEvent& event) override;
    // Why the capture is not whole, if it is not.
    tools::Refusal Close();

  private:
    trace::LineListener& next_;
    std::string path_;
    std::unique_ptr<capture::Writer> writer_;
    std::optional<std::string> failure_;
};

}  // namespace zorfr::cli::listen
