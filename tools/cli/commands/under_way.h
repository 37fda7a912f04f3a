// The driver's line calls as they happen: each command the driver sends, counted, so that a screen can say
// which try of a slow request is on the line instead of standing still for the whole of it; and what the
// system refused its open, so that a port that does not open is said with the driver's own reason.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "tools/trace/line_event.h"

namespace zorfr::cli {

class UnderWay : public trace::LineListener {
  public:
    using OnTry = std::function<void(int try_number)>;

    // Passes every event on to `next` first.
    explicit UnderWay(trace::LineListener& next) : next_(&next) {}
    void PassTo(trace::LineListener& next) { next_ = &next; }

    // From now on each command the driver sends is counted from 1 and told to `on_try`; none: not told.
    void Watch(OnTry on_try) {
        on_try_ = std::move(on_try);
        tries_ = 0;
    }

    void OnLineEvent(const trace::LineEvent& event) override {
        next_->OnLineEvent(event);
        if (event.call == trace::LineCall::WRITE && !event.stopped && on_try_) {
            on_try_(++tries_);
        }
        if (event.call == trace::LineCall::OPEN) {
            refused_.reset();
        }
        if (!event.ok && (event.call == trace::LineCall::OPEN || event.call == trace::LineCall::GET_STATE ||
                          event.call == trace::LineCall::SET_STATE)) {
            refused_ = Refusal{event.call, event.error};
        }
    }

    // What the system refused the driver the last time it opened its port, when it refused it anything: the
    // reason its open failed, in the system's own code.
    struct Refusal {
        trace::LineCall call;
        uint32_t error;
    };
    const std::optional<Refusal>& refused() const { return refused_; }

  private:
    trace::LineListener* next_;
    std::optional<Refusal> refused_;
    OnTry on_try_;
    int tries_ = 0;
};

}  // namespace zorfr::cli
