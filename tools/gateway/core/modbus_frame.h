// Modbus TCP framing of one connection's byte stream: a buffer of its own, so a client that sends part of a
// request and stops holds only itself. A header that is no Modbus TCP (protocol id not 0, a length no PDU
// has) cannot be resynchronised: the connection is then closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorfr::gateway {

constexpr std::size_t MBAP_HEADER = 7;    // transaction, protocol, length, unit
constexpr std::size_t LONGEST_PDU = 253;  // function and data
constexpr std::size_t LONGEST_ADU = MBAP_HEADER + LONGEST_PDU;

struct Adu {
    uint16_t transaction = 0;
    uint8_t unit = 0;
    std::vector<uint8_t> pdu;    // function code first
    std::vector<uint8_t> bytes;  // the whole request, header included
};

class Framer {
  public:
    void Append(const uint8_t* data, std::size_t size) { buffer_.insert(buffer_.end(), data, data + size); }
    // The next whole request; none while one is still coming. A bad header sets `error` (and the stream
    // is then of no further use).
    std::optional<Adu> Next(std::string& error);
    std::size_t buffered() const { return buffer_.size(); }

  private:
    std::vector<uint8_t> buffer_;
};

// The reply to `request` with `pdu`: the request's transaction and unit, protocol 0, the length.
std::vector<uint8_t> ReplyAdu(const Adu& request, const std::vector<uint8_t>& pdu);

}  // namespace zorfr::gateway
