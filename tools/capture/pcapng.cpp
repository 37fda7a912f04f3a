/*
 * Turns a capture into pcapng bytes and back. Writing starts with Section, which puts the section
 * header and one block per interface first, since a packet block names its interface by its
 * position among them. PacketBlock then makes one block per piece; the live Writer and
 * FormatCapture both use these two, so their files have the same layout. Reading walks the blocks
 * in order while AddBlock files interfaces and packets in the Capture, so an interface has to come
 * before its packets. Numbers are copied in the machine's own byte order both ways.
 */
#include "tools/capture/pcapng.h"

#include <chrono>
#include <cstring>
#include <sstream>

namespace zorfr::capture {
namespace {

constexpr uint32_t SECTION_HEADER = 0x0A0D0D0A;
constexpr uint32_t INTERFACE_DESCRIPTION = 1;
constexpr uint32_t ENHANCED_PACKET = 6;
// The section header's type reads the same in either byte order, so it cannot tell them apart;
// this number can, since a file of the other order gives 0x4D3C2B1A here.
constexpr uint32_t BYTE_ORDER_MAGIC = 0x1A2B3C4D;
constexpr uint16_t OPT_END = 0;
constexpr uint16_t OPT_COMMENT = 1;
constexpr uint16_t IF_NAME = 2;
constexpr uint16_t IF_TSRESOL = 9;
constexpr uint16_t EPB_FLAGS = 2;
// The direction bits of a packet's flags, seen from the host's end of the line.
constexpr uint32_t INBOUND = 1;
constexpr uint32_t OUTBOUND = 2;
// A block longer than this is no block of ours (the screens are 336 bytes).
constexpr uint32_t LONGEST_BLOCK = 1 << 20;

void Put16(std::string& out, uint16_t v) {
    out.append(reinterpret_cast<const char*>(&v), 2);
}

void Put32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}

// Fills up to the next multiple of four, counted from the start of `out`: 5 bytes gain 3, 8 gain
// none.
void Pad(std::string& out) {
    out.append((4 - out.size() % 4) % 4, '\0');
}

void PutOption(std::string& out, uint16_t code, std::string_view value) {
    Put16(out, code);
    // The length is that of the value alone, without its padding; Options rounds it up again to
    // find the next option.
    Put16(out, static_cast<uint16_t>(value.size()));
    out.append(value);
    Pad(out);
}

// type, total length, body, total length again.
std::string Block(uint32_t type, std::string body) {
    Pad(body);
    std::string out;
    // The 12 are the type and the two lengths. The body is padded first, so one of 25 bytes counts
    // as 28 and both lengths say 40.
    const auto total = static_cast<uint32_t>(body.size() + 12);
    Put32(out, type);
    Put32(out, total);
    out += body;
    Put32(out, total);
    return out;
}

std::string Section(const std::string& comment, const std::vector<Interface>& interfaces) {
    std::string body;
    Put32(body, BYTE_ORDER_MAGIC);
    Put16(body, 1);
    Put16(body, 0);
    Put32(body, 0xFFFFFFFF);  // section length not given
    Put32(body, 0xFFFFFFFF);
    PutOption(body, OPT_COMMENT, comment);
    // The end option's code and length in one write: both are zero.
    Put32(body, OPT_END);
    std::string out = Block(SECTION_HEADER, body);
    for (const Interface& iface : interfaces) {
        std::string idb;
        Put16(idb, LINK_TYPE);
        Put16(idb, 0);
        Put32(idb, 0);  // no snap length
        PutOption(idb, IF_NAME, iface.name);
        PutOption(idb, IF_TSRESOL, std::string(1, '\x06'));  // microseconds
        Put32(idb, OPT_END);
        out += Block(INTERFACE_DESCRIPTION, idb);
    }
    return out;
}

// BOTH gives 0, for which PacketBlock writes no flags option; on reading, DirectionOf then falls
// back on the interface's direction.
uint32_t FlagsOf(Direction direction) {
    return direction == Direction::HOST_TO_PANEL ? OUTBOUND : direction == Direction::PANEL_TO_HOST ? INBOUND : 0;
}

std::string PacketBlock(std::size_t iface, int64_t time_us, Direction direction, std::string_view bytes) {
    std::string body;
    Put32(body, static_cast<uint32_t>(iface));
    const auto time = static_cast<uint64_t>(time_us);
    // The time goes in as two halves, the high one first; AddBlock joins them in the same order.
    Put32(body, static_cast<uint32_t>(time >> 32));
    Put32(body, static_cast<uint32_t>(time & 0xFFFFFFFF));
    // The captured length and the original one: equal, as the piece goes in whole.
    Put32(body, static_cast<uint32_t>(bytes.size()));
    Put32(body, static_cast<uint32_t>(bytes.size()));
    body.append(bytes);
    Pad(body);
    if (const uint32_t flags = FlagsOf(direction)) {
        Put16(body, EPB_FLAGS);
        Put16(body, 4);
        Put32(body, flags);
        Put32(body, OPT_END);
    }
    return Block(ENHANCED_PACKET, body);
}

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Copied rather than read through a cast pointer, since the place need not be aligned in memory.
// The caller checks first that the four bytes are there.
uint32_t Get32(std::string_view bytes, std::size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

uint16_t Get16(std::string_view bytes, std::size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

// The options from `at` to the block's end: each code with its value.
std::vector<std::pair<uint16_t, std::string>> Options(std::string_view body, std::size_t at) {
    std::vector<std::pair<uint16_t, std::string>> options;
    // An end option, a value that runs past the body or fewer than four bytes left ends the list,
    // and the options before it are kept. An `at` beyond the body gives an empty list.
    while (at + 4 <= body.size()) {
        const uint16_t code = Get16(body, at);
        const uint16_t length = Get16(body, at + 2);
        if (code == OPT_END || at + 4 + length > body.size()) {
            break;
        }
        options.emplace_back(code, std::string(body.substr(at + 4, length)));
        // A value of 5 bytes takes 8 in the file, so with its code and length `at` moves on by 12.
        at += 4 + (length + 3u) / 4 * 4;
    }
    return options;
}

Direction DirectionOf(uint32_t flags, Direction otherwise) {
    // Only the two low bits count. 0, as when there is no flags option, and 3 name no single
    // direction, so `otherwise` decides.
    switch (flags & 3) {
        case INBOUND:
            return Direction::PANEL_TO_HOST;
        case OUTBOUND:
            return Direction::HOST_TO_PANEL;
        default:
            return otherwise;
    }
}

// Takes the blocks after the section header, one at a time. A block of any other type is passed
// over without a refusal.
Refusal AddBlock(Capture& capture, uint32_t type, std::string_view body) {
    if (type == INTERFACE_DESCRIPTION) {
        if (body.size() < 8) {
            return "an iface block too short";
        }
        if (Get16(body, 0) != LINK_TYPE) {
            return "an iface of link type " + std::to_string(Get16(body, 0)) + ", not " +
                   std::to_string(LINK_TYPE) + " (no zorfr line capture)";
        }
        Interface iface{"", Direction::BOTH};
        for (const auto& [code, value] : Options(body, 8)) {
            iface.name = code == IF_NAME ? value : iface.name;
        }
        // The file holds no direction for an interface, so the end of its name gives it: "COM7
        // host side" becomes HOST_TO_PANEL, a name with neither ending BOTH.
        iface.direction = iface.name.ends_with("host side")    ? Direction::HOST_TO_PANEL
                              : iface.name.ends_with("panel side") ? Direction::PANEL_TO_HOST
                                                                       : Direction::BOTH;
        capture.interfaces.push_back(iface);
    } else if (type == ENHANCED_PACKET) {
        if (body.size() < 20) {
            return "a packet block too short";
        }
        const uint32_t iface = Get32(body, 0);
        const uint32_t length = Get32(body, 12);
        // The interface must have been declared by an earlier block, and the 20 bytes of fixed
        // fields plus the data must fit the body: the copy and the lookup below rely on both.
        if (iface >= capture.interfaces.size() || 20 + static_cast<std::size_t>(length) > body.size()) {
            return "a packet block that does not hold together";
        }
        Packet packet;
        packet.iface = iface;
        packet.time_us = static_cast<int64_t>((static_cast<uint64_t>(Get32(body, 4)) << 32) | Get32(body, 8));
        packet.bytes = std::string(body.substr(20, length));
        uint32_t flags = 0;
        for (const auto& [code, value] : Options(body, 20 + (length + 3u) / 4 * 4)) {
            flags = code == EPB_FLAGS && value.size() == 4 ? Get32(value, 0) : flags;
        }
        packet.direction = DirectionOf(flags, capture.interfaces[iface].direction);
        capture.packets.push_back(std::move(packet));
    }
    return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<Writer>> Writer::Open(const std::string& path, const std::string& comment,
                                             const std::vector<Interface>& interfaces) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return Failure{"cannot write the capture " + path};
    }
    file << Section(comment, interfaces);
    file.flush();
    // The constructor is private, so make_unique cannot reach it. The clock is read here once, and
    // Add counts from that time.
    return std::unique_ptr<Writer>(new Writer(std::move(file), interfaces, NowUs()));
}

void Writer::Add(std::size_t iface, double at_ms, std::string_view bytes) {
    const Direction direction =
        iface < interfaces_.size() ? interfaces_[iface].direction : Direction::BOTH;
    // The offset becomes whole microseconds: an `at_ms` of 12.5 adds 12500 to the start.
    file_ << PacketBlock(iface, start_us_ + static_cast<int64_t>(at_ms * 1000), direction, bytes);
    file_.flush();  // a capture cut short by a crash keeps what came before
}

// A stream that failed in Open or Add stays failed, so this one check covers the earlier writes
// too. Call it once: closing a file already closed counts as a failure.
Refusal Writer::Close() {
    file_.close();
    return file_.fail() ? Refusal("the capture could not be written whole") : std::nullopt;
}

std::string FormatCapture(const Capture& capture) {
    std::string out = Section(capture.comment, capture.interfaces);
    for (const Packet& packet : capture.packets) {
        out += PacketBlock(packet.iface, packet.time_us, packet.direction, packet.bytes);
    }
    return out;
}

Result<Capture> ParseCapture(std::string_view bytes) {
    // 28 bytes make the smallest section block, 12 of framing and 16 of fixed fields, so both
    // reads stay inside the input.
    if (bytes.size() < 28 || Get32(bytes, 0) != SECTION_HEADER || Get32(bytes, 8) != BYTE_ORDER_MAGIC) {
        return Failure{"not a pcapng file (or not little-endian)"};
    }
    Capture capture;
    std::size_t at = 0;
    bool first = true;
    while (at + 12 <= bytes.size()) {
        const uint32_t type = Get32(bytes, at);
        const uint32_t total = Get32(bytes, at + 4);
        // Checked before the body is cut out: a total under 12 would make `total - 12` wrap round,
        // and a total of 0 would keep the loop in the same place for good.
        if (total < 12 || total % 4 != 0 || total > LONGEST_BLOCK || at + total > bytes.size()) {
            return Failure{"a block at byte " + std::to_string(at) + " that does not hold together"};
        }
        const std::string_view body = bytes.substr(at + 8, total - 12);
        if (type == SECTION_HEADER) {
            if (!first) {
                return capture;  // a second section: only the first is read
            }
            for (const auto& [code, value] : Options(body, 16)) {
                capture.comment = code == OPT_COMMENT ? value : capture.comment;
            }
        } else if (Refusal refusal = AddBlock(capture, type, body)) {
            return Failure{*refusal};
        }
        first = false;
        at += total;
    }
    // Between 1 and 11 bytes are left over here, too few for a block's type and two lengths.
    if (at != bytes.size()) {
        return Failure{"the file ends inside a block"};
    }
    return capture;
}

Result<Capture> ReadCapture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Failure{"cannot read " + path};
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // An empty file arrives as an empty string, which ParseCapture refuses. The capture holds its
    // own copies of the bytes, so the temporary string may go after this line.
    const Result<Capture> capture = ParseCapture(bytes.str());
    if (!capture) {
        return Failure{path + ": " + capture.error()};
    }
    return capture;
}

}  // namespace zorfr::capture
