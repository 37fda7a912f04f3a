/*
 * Packs addresses into the 16-byte form, tests them and writes them out as text. Everything works
 * on the same bytes, so an IPv4 address differs from an IPv6 one just by the mapping prefix that
 * v4() looks for; AddressText asks it first, and EndpointText asks it again to decide on brackets.
 */
#include "tools/gateway/core/network.h"

#include <cstdio>

namespace zorfr::gateway {
namespace {

constexpr std::size_t MAPPED = 12;  // where an IPv4 address starts in its mapped form

uint16_t Group(const IpAddress& a, std::size_t k) {
    return static_cast<uint16_t>((a.bytes[2 * k] << 8) | a.bytes[2 * k + 1]);
}

}  // namespace

IpAddress IpAddress::V4(uint32_t host_order) {
    IpAddress a;
    a.bytes[10] = 0xFF;
    a.bytes[11] = 0xFF;
    for (std::size_t k = 0; k < 4; ++k) {
        // The highest byte goes first: 0x7F000001 puts 0x7F at byte 12 and 0x01 at byte 15.
        a.bytes[MAPPED + k] = static_cast<uint8_t>(host_order >> (24 - 8 * k));
    }
    return a;
}

bool IpAddress::v4() const {
    for (std::size_t k = 0; k < 10; ++k) {
        if (bytes[k] != 0) {
            return false;
        }
    }
    return bytes[10] == 0xFF && bytes[11] == 0xFF;
}

uint32_t IpAddress::ipv4() const {
    return (uint32_t{bytes[12]} << 24) | (uint32_t{bytes[13]} << 16) | (uint32_t{bytes[14]} << 8) | bytes[15];
}

bool IpAddress::any() const {
    // The IPv4 form keeps its two 0xFF bytes, so it is not equal to the all-zero address and needs
    // its own comparison.
    return *this == IpAddress{} || *this == V4(0);
}

bool IpAddress::loopback() const {
    IpAddress one;
    one.bytes[15] = 1;
    return (v4() && (ipv4() >> 24) == 127) || *this == one;
}

bool Matches(const AllowRule& rule, const IpAddress& address) {
    for (int bit = 0; bit < rule.prefix; ++bit) {
        const auto at = static_cast<std::size_t>(bit / 8);
        const int mask = 0x80 >> (bit % 8);
        if ((rule.network.bytes[at] & mask) != (address.bytes[at] & mask)) {
            return false;
        }
    }
    return true;
}

// IPv6 as RFC 5952 writes it: lower-case groups, the longest run of two or more zero groups as "::".
std::string AddressText(const IpAddress& a) {
    if (a.v4()) {
        const uint32_t v = a.ipv4();
        return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
               std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
    }
    // 8 means no run found. Starting the length at 1 leaves a lone zero group written as "0", and
    // the strict comparison below keeps the first of two equal runs.
    std::size_t best = 8;
    std::size_t best_length = 1;
    for (std::size_t k = 0; k < 8;) {
        std::size_t end = k;
        while (end < 8 && Group(a, end) == 0) {
            ++end;
        }
        if (end - k > best_length) {
            best = k;
            best_length = end - k;
        }
        k = end == k ? k + 1 : end;
    }
    std::string text;
    for (std::size_t k = 0; k < 8; ++k) {
        if (k == best) {
            text += "::";
            // The loop's own step adds the last one. 1:0:0:2:0:0:0:3 becomes "1:0:0:2::3".
            k += best_length - 1;
            continue;
        }
        char group[8];
        std::snprintf(group, sizeof group, "%x", Group(a, k));
        // After "::" the text already ends in a colon, so no other is added.
        text += (text.empty() || text.back() == ':' ? "" : ":") + std::string(group);
    }
    return text;
}

std::string EndpointText(const IpAddress& address, uint16_t port) {
    const std::string text = AddressText(address);
    return (address.v4() ? text : "[" + text + "]") + ":" + std::to_string(port);
}

std::string PeerText(const Peer& peer) {
    return EndpointText(peer.address, peer.port);
}

}  // namespace zorfr::gateway
