#include "tools/sim/misread.h"

#include <cstdint>
#include <vector>

namespace zorfr::sim {
namespace {

// The sender's characters as levels in time, then an idle (high) line.
class Waveform {
  public:
    Waveform(std::string_view bytes, const LineSettings& sender, std::int64_t bit_length)
        : bit_length_(bit_length), bits_(Bits(bytes, sender)) {}

    bool Level(std::int64_t t) const {
        const std::int64_t bit = t / bit_length_;
        return bit >= static_cast<std::int64_t>(bits_.size()) || bits_[static_cast<std::size_t>(bit)];
    }

    // Moves `t` to the first time from `t` on when the line is low; false when it stays idle.
    bool FindLow(std::int64_t& t) const {
        const auto end = static_cast<std::int64_t>(bits_.size()) * bit_length_;
        while (t < end && Level(t)) {
            t = (t / bit_length_ + 1) * bit_length_;
        }
        return t < end;
    }

    // Moves `t` to the first time from `t` on when the line is high; after the last bit it is idle.
    void FindHigh(std::int64_t& t) const {
        while (!Level(t)) {
            t = (t / bit_length_ + 1) * bit_length_;
        }
    }

  private:
    static std::vector<bool> Bits(std::string_view bytes, const LineSettings& line) {
        std::vector<bool> bits;
        for (const char c : bytes) {
            AppendCharacterLevels(bits, c, line);
        }
        return bits;
    }

    std::int64_t bit_length_;
    std::vector<bool> bits_;
};

}  // namespace

Misread MisreadBytes(std::string_view bytes, const LineSettings& sender, const LineSettings& receiver) {
    // Time counts in units of 1 / (2 x sender baud x receiver baud) s: a sender bit lasts 2 x receiver baud
    // units, a receiver bit 2 x sender baud, and the middle of a receiver bit falls on a whole unit.
    const Waveform line(bytes, sender, 2LL * receiver.baud);
    const std::int64_t bit = 2LL * sender.baud;
    const auto sample = [&](std::int64_t start, int k) { return line.Level(start + (2 * k + 1) * bit / 2); };
    Misread read;
    std::int64_t t = 0;
    while (line.FindLow(t)) {
        const std::int64_t start = t;
        if (sample(start, 0)) {
            t = start + bit / 2;  // a glitch, not a start bit: hunt on
            continue;
        }
        unsigned byte = 0;
        bool ones = false;
        int k = 1;
        for (; k <= receiver.data_bits; ++k) {
            const bool level = sample(start, k);
            byte |= (level ? 1U : 0U) << (k - 1);
            ones ^= level;
        }
        if (receiver.parity != 'N') {
            read.parity_errors += sample(start, k++) != ParityBit(receiver.parity, ones) ? 1 : 0;
        }
        const bool framed = sample(start, k);
        read.framing_errors += framed ? 0 : 1;
        read.bytes += static_cast<char>(byte);
        t = start + (2 * k + 1) * bit / 2;  // hunting starts again in the middle of the stop bit
        if (!framed && byte == 0 && !sample(start, k - 1)) {
            // A break: the line stayed low for the whole character. A UART reads one NUL for it and waits
            // for the line to go high, instead of a NUL for every character time the line stays low.
            line.FindHigh(t);
        }
    }
    return read;
}

}  // namespace zorfr::sim
