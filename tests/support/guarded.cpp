/*
 * The record sits between two guards in one buffer, and the accessors add GUARD to turn a record
 * offset into a buffer index. Changes are found by comparing that buffer with the copy Mark took
 * last.
 */
#include "tests/support/guarded.h"

#include <algorithm>
#include <cstring>

namespace zorfr::test {

Guarded::Guarded(size_t size, uint8_t fill) : size_(size), bytes_(GUARD + size + GUARD, GUARD_BYTE) {
    std::memset(bytes_.data() + GUARD, fill, size);
    Mark();
}

std::string Guarded::Bytes() const {
    return std::string(reinterpret_cast<const char*>(bytes_.data() + GUARD), size_);
}

void Guarded::Put(size_t at, const void* from, size_t count) {
    std::memcpy(bytes_.data() + GUARD + at, from, count);
}

void Guarded::PutPtr(size_t at, const void* p) {
    // Pointers are stored as 32-bit fields, so GetPtr gives back the same address only if it fits
    // in 32 bits.
    const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    Put(at, &value, sizeof value);
}

int32_t Guarded::Get32(size_t at) const {
    int32_t value;
    std::memcpy(&value, bytes_.data() + GUARD + at, sizeof value);
    return value;
}

uint16_t Guarded::Get16(size_t at) const {
    uint16_t value;
    std::memcpy(&value, bytes_.data() + GUARD + at, sizeof value);
    return value;
}

const void* Guarded::GetPtr(size_t at) const {
    uint32_t value;
    std::memcpy(&value, bytes_.data() + GUARD + at, sizeof value);
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
}

// The constructor marks too, but bytes put in afterwards count as changes until this is called
// again.
void Guarded::Mark() {
    mark_ = bytes_;
}

std::vector<long> Guarded::ChangedOutside(Span may_change) const {
    std::vector<long> changed;
    for (size_t i = 0; i < bytes_.size(); ++i) {
        const long at = static_cast<long>(i) - static_cast<long>(GUARD);
        const bool allowed = at >= static_cast<long>(may_change.from) &&
                             at < static_cast<long>(std::min(may_change.to, size_));
        if (bytes_[i] != mark_[i] && !allowed) {
            changed.push_back(at);
        }
    }
    return changed;
}

}  // namespace zorfr::test
