// Turning panel replies into gate values. Decoding never fails: a reply whose characters do not match
// simply gives no value, and the host's value stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorfr {

struct SetpointField {
    uint32_t offset;
    int width;
};

// Where each of the nine set points lies in the set-point screen (field 7 comes before field 6).
extern const SetpointField SETPOINT_FIELDS[9];

// The value of an I, P, T or A gate from the reply to its read command (`length` bytes). False when the
// reply gives no value.
bool DecodeSingleReply(int32_t type, int32_t index, const char* reply, size_t length, int16_t* value);

// Stores each set point that converts as a 16-bit value at byte 2k of `values` (18 bytes); the others stay.
void DecodeSetpointScreen(const char* reply, size_t length, void* values);

}  // namespace zorfr
