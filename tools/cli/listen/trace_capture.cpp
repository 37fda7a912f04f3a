#include "tools/cli/listen/trace_capture.h"

#include "tools/trace/trace_format.h"

namespace zorfr::cli::listen {

void TraceCapture::OnLineEvent(const trace::LineEvent& event) {
    next_.OnLineEvent(event);
    if (event.call == trace::LineCall::SET_STATE && !writer_ && !failure_) {
        tools::Result<std::unique_ptr<capture::Writer>> opened = capture::Writer::Open(
            path_, "zorfr line " + trace::SetupText(event.setup) + ", zorfr-cli's own run",
            {{"host side (zorfr-cli)", capture::Direction::HOST_TO_PANEL},
             {"panel side (zorfr-cli)", capture::Direction::PANEL_TO_HOST}});
        if (opened) {
            writer_ = std::move(*opened);
        } else {
            failure_ = opened.error();
        }
    }
    if (!writer_ || !event.ok) {
        return;
    }
    // A command is on the line from when it is written; a reply's bytes were there by the end of the read.
    if (event.call == trace::LineCall::WRITE && !event.bytes.empty()) {
        writer_->Add(0, event.start_ms, event.bytes.substr(0, event.count));
    } else if (event.call == trace::LineCall::READ && !event.bytes.empty()) {
        writer_->Add(1, event.end_ms, event.bytes);
    }
}

tools::Refusal TraceCapture::Close() {
    if (failure_) {
        return failure_;
    }
    if (!writer_) {
        return "the driver never set its line up: nothing was captured in " + path_;
    }
    return writer_->Close();
}

}  // namespace zorfr::cli::listen
