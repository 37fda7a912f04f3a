#include "tools/gateway/core/modbus_frame.h"

namespace zorfr::gateway {
namespace {

uint16_t Word(const std::vector<uint8_t>& bytes, std::size_t at) {
    return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

}  // namespace

std::optional<Adu> Framer::Next(std::string& error) {
    // Each header field is judged as soon as its bytes are in: a bad one closes the connection at once
    // rather than when a byte more comes, which a client that sent a bad header may never send.
    constexpr std::size_t PROTOCOL_END = 4;
    constexpr std::size_t LENGTH_END = 6;
    if (buffer_.size() >= PROTOCOL_END && Word(buffer_, 2) != 0) {
        error = "protocol id " + std::to_string(Word(buffer_, 2)) + " is not Modbus (0)";
        return std::nullopt;
    }
    if (buffer_.size() < LENGTH_END) {
        return std::nullopt;
    }
    const uint16_t length = Word(buffer_, 4);  // unit and PDU
    if (length < 2 || length > LONGEST_PDU + 1) {
        error = "length " + std::to_string(length) + " in the header (a request has 2-254)";
        return std::nullopt;
    }
    if (buffer_.size() < MBAP_HEADER) {
        return std::nullopt;
    }
    const std::size_t whole = MBAP_HEADER - 1 + length;
    if (buffer_.size() < whole) {
        return std::nullopt;
    }
    Adu adu;
    adu.transaction = Word(buffer_, 0);
    adu.unit = buffer_[6];
    adu.bytes.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(whole));
    adu.pdu.assign(adu.bytes.begin() + MBAP_HEADER, adu.bytes.end());
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(whole));
    return adu;
}

std::vector<uint8_t> ReplyAdu(const Adu& request, const std::vector<uint8_t>& pdu) {
    const auto length = static_cast<uint16_t>(pdu.size() + 1);
    std::vector<uint8_t> reply(MBAP_HEADER + pdu.size(), 0);
    reply[0] = static_cast<uint8_t>(request.transaction >> 8);
    reply[1] = static_cast<uint8_t>(request.transaction & 0xFF);
    reply[4] = static_cast<uint8_t>(length >> 8);
    reply[5] = static_cast<uint8_t>(length & 0xFF);
    reply[6] = request.unit;
    for (std::size_t k = 0; k < pdu.size(); ++k) {
        reply[MBAP_HEADER + k] = pdu[k];
    }
    return reply;
}

}  // namespace zorfr::gateway
