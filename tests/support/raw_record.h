// A host record as the host lays it out: bytes at fixed offsets, written and read without the driver's types,
// so a layout mistake in the driver cannot hide behind the same mistake in the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorfr::test {

template <size_t N>
struct Raw {
    alignas(4) uint8_t bytes[N] = {};

    void* data() { return bytes; }
    template <typename T>
    void Put(size_t offset, T value) {
        static_assert(sizeof(T) <= N);
        std::memcpy(bytes + offset, &value, sizeof(T));
    }
    void Put32(size_t offset, int32_t value) { Put(offset, value); }
    void Put16(size_t offset, uint16_t value) { Put(offset, value); }
    void PutPtr(size_t offset, const void* p) {
        Put(offset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
    }
    void PutText(size_t offset, const char* text) {
        std::memcpy(bytes + offset, text, std::strlen(text) + 1);
    }
    template <typename T>
    T Get(size_t offset) const {
        T value;
        std::memcpy(&value, bytes + offset, sizeof(T));
        return value;
    }
    int32_t Get32(size_t offset) const { return Get<int32_t>(offset); }
    uint16_t Get16(size_t offset) const { return Get<uint16_t>(offset); }
    int16_t GetS16(size_t offset) const { return Get<int16_t>(offset); }
    const void* GetPtr(size_t offset) const {
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(Get<uint32_t>(offset)));
    }
};

// Host-side sizes and offsets of the records, written out independently of the driver's headers.
namespace layout {
constexpr size_t REQUEST = 20, REQ_CONTEXT = 0, REQ_FUNCTION = 4, REQ_PARAMS = 16;
constexpr size_t CONTEXT = 34, CTX_TIMEOUT = 0, CTX_HANDLE = 4, CTX_ENABLED = 8, CTX_DEVICE = 12,
                 CTX_BAUD = 24, CTX_DATA_BITS = 26, CTX_STOP_BITS = 28, CTX_PARITY = 30, CTX_LINE_FLAGS = 32;
constexpr size_t OPEN = 28, OPEN_DEVICE = 0, OPEN_ENABLE = 12, OPEN_TIMEOUT = 16, OPEN_LINE = 20;
constexpr size_t RECONF = 24, RECONF_DEVICE = 0, RECONF_TIMEOUT = 12, RECONF_LINE = 16;
constexpr size_t GATEDEF = 36, DEF_ADDRESS = 0, DEF_COUNT = 12, DEF_PANEL = 16, DEF_TYPE = 20, DEF_INDEX = 24,
                 DEF_ATTR1 = 28, DEF_ATTR2 = 32;
constexpr size_t ACCESS = 44, ACC_ADDRESS = 0, ACC_PANEL = 8, ACC_TYPE = 12, ACC_INDEX = 16, ACC_ATTR1 = 20,
                 ACC_ATTR2 = 24, ACC_VALUE = 40;
constexpr size_t INFO = 32;
}  // namespace layout

// A request record pointing at a context and a parameter record.
inline Raw<layout::REQUEST> Request(void* context, int32_t function, void* params) {
    Raw<layout::REQUEST> r;
    r.PutPtr(layout::REQ_CONTEXT, context);
    r.Put32(layout::REQ_FUNCTION, function);
    r.PutPtr(layout::REQ_PARAMS, params);
    return r;
}

}  // namespace zorfr::test
