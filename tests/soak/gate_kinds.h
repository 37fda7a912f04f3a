// The gates a host reads or writes on one panel: what each sends, how long its reply is, which simulator
// field it shows and how that field's value comes out in the gate's value buffer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorfr::soak {

enum class Access { READ, BLOCK, WRITE };
enum class Decode { NUMBER, LETTER, PAGE, PAGE_LOW2, SET_POINTS, NONE };

struct GateKind {
    std::string_view suffix;  // the address after the panel digits
    Access access;
    std::string_view command;  // the command after '#' and the panel digits (writes add R/S and digits)
    int reply_length;
    std::string_view field;  // the simulator field the value comes from
    Decode decode;
    std::string_view letters;  // LETTER: the letters of the values 0, 1, 2, ...
};

extern const std::array<GateKind, 20> GATE_KINDS;

constexpr int SET_POINTS = 9;

// The value of a single gate whose field shows `text`.
int16_t ShownValue(const GateKind& kind, std::string_view text);

// What a reply made only of the simulator's junk bytes decodes to. There is no checksum: junk without
// digits or known letters gives no value, but an annunciator position that does not show *** counts as a
// set bit, so a page of junk reads as every bit set.
std::optional<int16_t> JunkValue(const GateKind& kind);

// "#07TD", "#07R07": the command the driver must send for the gate (a write of `value`).
std::string CommandFor(const GateKind& kind, int panel, uint16_t value);

std::string Address(const GateKind& kind, int panel);

}  // namespace zorfr::soak
