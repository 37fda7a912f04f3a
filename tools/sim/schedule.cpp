#include "tools/sim/schedule.h"

#include <algorithm>
#include <cstdint>

namespace zorfr::sim {
namespace {

// The division rounds down, and one piece's end is the next one's start, so no byte is lost or
// doubled: 10 bytes in 3 pieces split at 0, 3, 6 and 10.
std::size_t PieceStart(std::size_t piece, std::size_t pieces, std::size_t size) {
    return piece * size / pieces;
}

}  // namespace

std::chrono::nanoseconds CharsTime(std::size_t chars, const LineTiming& timing) {
    // Multiplied out in 64 bits before dividing, so only the last step rounds. One 11-bit
    // character at 9600 baud takes 1,145,833 ns. The baud rate must not be 0.
    const std::int64_t bits = static_cast<std::int64_t>(chars) * timing.bits_per_char;
    return std::chrono::nanoseconds(bits * 1'000'000'000 / timing.baud);
}

Schedule ScheduleReply(const Outgoing& reply, const LineTiming& timing) {
    Schedule schedule;
    // An echo was on the wire while the command was: it is due at once, whatever the pace.
    if (!reply.echo.empty()) {
        schedule.chunks.push_back({std::chrono::nanoseconds(0), reply.echo});
    }
    // A recording keeps the line's own timing; it leaves the line free at once, as its next command may come
    // before its last bytes.
    if (!reply.recorded.empty()) {
        schedule.chunks.insert(schedule.chunks.end(), reply.recorded.begin(), reply.recorded.end());
        return schedule;
    }
    const std::size_t size = reply.bytes.size();
    const std::size_t pieces = reply.piece_gap.count() > 0 ? std::min<std::size_t>(PIECE_COUNT, size) : 1;
    const std::chrono::nanoseconds start = timing.response_delay + reply.delay;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        const std::size_t first = PieceStart(piece, pieces, size);
        const std::size_t end = PieceStart(piece + 1, pieces, size);
        const std::chrono::nanoseconds piece_start =
            start + static_cast<std::int64_t>(piece) * reply.piece_gap;
        if (!timing.pace) {
            schedule.chunks.push_back({piece_start, reply.bytes.substr(first, end - first)});
            continue;
        }
        for (std::size_t i = first; i < end; ++i) {
            schedule.chunks.push_back({piece_start + CharsTime(i, timing), reply.bytes.substr(i, 1)});
        }
    }
    const std::chrono::nanoseconds wire = timing.pace ? CharsTime(size, timing) : std::chrono::nanoseconds(0);
    schedule.length = start + static_cast<std::int64_t>(pieces > 0 ? pieces - 1 : 0) * reply.piece_gap + wire;
    return schedule;
}

}  // namespace zorfr::sim
