// When each byte of a reply goes out. Paced replies follow the timing of a real line, each byte at an
// absolute time counted from the reply's first byte so that rounding never accumulates.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace zorfr::sim {

struct Chunk {
    std::chrono::nanoseconds at;  // from the moment the panel starts on the reply
    std::string bytes;
};

// A reply as it should go out, faults applied.
struct Outgoing {
    std::string bytes;
    std::chrono::milliseconds delay{0};      // before the first byte, on top of the response delay
    std::chrono::milliseconds piece_gap{0};  // > 0: sent in PIECE_COUNT parts with this gap between them
    std::string echo{};                      // sent at once, before any delay: the command coming back
    std::vector<Chunk> recorded{};           // a replay's pieces, each at its time after the command
};

constexpr int PIECE_COUNT = 3;

struct LineTiming {
    bool pace = false;
    int baud = 9600;
    int bits_per_char = 11;
    std::chrono::milliseconds response_delay{0};
    std::map<int, std::chrono::milliseconds> panel_delay{};  // one panel's think time, on top
};

struct Schedule {
    std::vector<Chunk> chunks;
    std::chrono::nanoseconds length{0};  // until the line is free for the next reply
};

Schedule ScheduleReply(const Outgoing& reply, const LineTiming& timing);

// The wire time of `chars` characters.
std::chrono::nanoseconds CharsTime(std::size_t chars, const LineTiming& timing);

}  // namespace zorfr::sim
