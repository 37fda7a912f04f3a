// A host record inside guard bytes: what an operation wrote, and where, shows against a snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorfr::test {

// Byte range [from, to) of a record.
struct Span {
    size_t from, to;
};
constexpr Span NOTHING{0, 0};

class Guarded {
  public:
    static constexpr size_t GUARD = 64;
    static constexpr uint8_t GUARD_BYTE = 0xA5;

    // The record's own bytes start as `fill`.
    explicit Guarded(size_t size, uint8_t fill = 0);

    void* data() { return bytes_.data() + GUARD; }
    size_t size() const { return size_; }
    // The record's own bytes.
    std::string Bytes() const;

    void Put(size_t at, const void* from, size_t count);
    void Put32(size_t at, int32_t value) { Put(at, &value, sizeof value); }
    void Put16(size_t at, uint16_t value) { Put(at, &value, sizeof value); }
    void PutPtr(size_t at, const void* p);
    int32_t Get32(size_t at) const;
    uint16_t Get16(size_t at) const;
    const void* GetPtr(size_t at) const;

    // Remembers every byte, guards included.
    void Mark();
    // Offsets, relative to the record (negative: before it), of bytes that differ from the mark outside
    // `may_change` or outside the record.
    std::vector<long> ChangedOutside(Span may_change) const;

  private:
    size_t size_;
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> mark_;
};

}  // namespace zorfr::test
