/*
 * Passes reads and writes through to the line and copies the bytes: those read to the host-side
 * port, those written or offered to the panel-side port. Input from the tap ports is drained only
 * at the start of a Read, so its count advances only while the line is being read.
 */
#include "tools/sim/tap.h"

#include <array>

namespace zorfr::sim {

Result<TapMode> ParseTapMode(std::string_view text) {
    if (text == "split") {
        return TapMode::SPLIT;
    }
    if (text == "merged") {
        return TapMode::MERGED;
    }
    return Failure{"--tap: '" + std::string(text) + "' is neither split nor merged"};
}

std::optional<std::size_t> TapPort::Read(std::span<char> buffer, std::chrono::milliseconds timeout) {
    CountTapInput(host_side_);
    // When merged, both references name one port, which has just been drained.
    if (&panel_side_ != &host_side_) {
        CountTapInput(panel_side_);
    }
    const std::optional<std::size_t> got = line_.Read(buffer, timeout);
    if (got && *got > 0) {
        Copy(host_side_, std::string_view(buffer.data(), *got));
    }
    return got;
}

bool TapPort::Write(std::string_view bytes) {
    const bool written = line_.Write(bytes);
    // Bytes the line did not take are not shown to the tap.
    if (written) {
        Copy(panel_side_, bytes);
    }
    return written;
}

void TapPort::Offer(std::string_view bytes) {
    line_.Offer(bytes);
    Copy(panel_side_, bytes);
}

void TapPort::CountTapInput(Port& tap) {
    std::array<char, 256> buffer{};
    for (;;) {
        const std::optional<std::size_t> got = tap.Read(buffer, std::chrono::milliseconds(0));
        if (!got || *got == 0) {
            return;
        }
        on_tap_input_(*got);
    }
}

}  // namespace zorfr::sim
