// The line as a tap on its pairs would see it: every byte the host sends and every byte the panels send,
// copied as it passes to ports of their own (one for each direction, or one for both), with the line's
// timing. A tap only receives: whatever arrives from a tap port is counted and thrown away, so a test can
// show that a listener never sent anything.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/sim/port.h"

namespace zorfr::sim {

enum class TapMode { NONE, SPLIT, MERGED };

// "split" or "merged".
Result<TapMode> ParseTapMode(std::string_view text);

class TapPort final : public Port {
  public:
    // `host_side` carries what the host sends; `panel_side` what the panels send (the same port when merged).
    TapPort(Port& line, Port& host_side, Port& panel_side, std::function<void(std::size_t)> on_tap_input)
        : line_(line), host_side_(host_side), panel_side_(panel_side), on_tap_input_(std::move(on_tap_input)) {}

    std::optional<std::size_t> Read(std::span<char> buffer, std::chrono::milliseconds timeout) override;
    bool Write(std::string_view bytes) override;
    void Offer(std::string_view bytes) override;
    std::string Error() const override { return line_.Error(); }

  private:
    // A listener that is not reading must not hold the line up: the tap offers, never waits.
    void Copy(Port& tap, std::string_view bytes) { tap.Offer(bytes); }
    void CountTapInput(Port& tap);

    Port& line_;
    Port& host_side_;
    Port& panel_side_;
    std::function<void(std::size_t)> on_tap_input_;
};

}  // namespace zorfr::sim
