/*
 * Builds the answer to a Modbus device identification request from three texts: vendor, product
 * code and version. The request is checked step by step, each failure giving its own exception,
 * and then a range of objects is written after a fixed header. The function code in the first byte
 * is not checked here.
 */
#include "tools/gateway/core/device_id.h"

#include <array>

namespace zorfr::gateway {
namespace {

constexpr uint8_t MEI_DEVICE_ID = 0x0E;
constexpr uint8_t BASIC_STREAM = 1;
constexpr uint8_t ONE_OBJECT = 4;
// Basic identification, by stream and by single object.
constexpr uint8_t CONFORMITY = 0x81;

// Writes id, length and text. The length is a single byte, so the text may have at most 255.
void AddObject(std::vector<uint8_t>& pdu, uint8_t id, const std::string& text) {
    pdu.push_back(id);
    pdu.push_back(static_cast<uint8_t>(text.size()));
    pdu.insert(pdu.end(), text.begin(), text.end());
}

}  // namespace

Answer DeviceIdentification(const std::vector<uint8_t>& request, const std::string& version) {
    if (request.size() < 2 || request[1] != MEI_DEVICE_ID) {
        return ExceptionAnswer(ILLEGAL_FUNCTION, "only device identification (MEI type 14) is served");
    }
    if (request.size() != 4) {
        return ExceptionAnswer(ILLEGAL_VALUE, "a device identification request has 4 bytes");
    }
    const uint8_t code = request[2];
    const uint8_t object = request[3];
    const std::array<std::string, 3> objects = {VENDOR_NAME, PRODUCT_CODE, version};
    if (code < BASIC_STREAM || code > ONE_OBJECT) {
        return ExceptionAnswer(ILLEGAL_VALUE, "read device id code " + std::to_string(code) + " (1-4)");
    }
    if (code == ONE_OBJECT && object >= objects.size()) {
        return ExceptionAnswer(ILLEGAL_ADDRESS, "object " + std::to_string(object) + " (0-2)");
    }
    // A stream from an object the gateway does not have starts over at the first one.
    const uint8_t first = code == ONE_OBJECT || object < objects.size() ? object : 0;
    const uint8_t last = code == ONE_OBJECT ? first : static_cast<uint8_t>(objects.size() - 1);
    Answer answer;
    answer.kind = Answer::Kind::RAW;
    // The two zeros say that no more follows and that there is no next object: the answer always
    // fits one reply.
    answer.pdu = {
        ENCAPSULATED, MEI_DEVICE_ID, code, CONFORMITY, 0, 0, static_cast<uint8_t>(last - first + 1)};
    for (uint8_t id = first; id <= last; ++id) {
        AddObject(answer.pdu, id, objects[id]);
    }
    return answer;
}

}  // namespace zorfr::gateway
