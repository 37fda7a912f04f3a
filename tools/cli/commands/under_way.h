// The request under way as the line shows it: each command the driver sends, counted, so that a screen
// can say which try of a slow request is on the line instead of standing still for the whole of it.
#pragma once

#include <functional>

#include "tools/trace/line_event.h"

namespace zorfr::cli {

class UnderWay : public trace::LineListener {
  public:
    using OnTry = std::function<void(int try_number)>;

    // Passes every event on to `next` first.
    explicit UnderWay(trace::LineListener& next) : next_(next) {}

    // From now on each command the driver sends is counted from 1 and told to `on_try`; none: not told.
    void Watch(OnTry on_try) {
        on_try_ = std::move(on_try);
        tries_ = 0;
    }

    void OnLineEvent(const trace::LineEvent& event) override {
        next_.OnLineEvent(event);
        if (event.call == trace::LineCall::WRITE && !event.stopped && on_try_) {
            on_try_(++tries_);
        }
    }

  private:
    trace::LineListener& next_;
    OnTry on_try_;
    int tries_ = 0;
};

}  // namespace zorfr::cli
