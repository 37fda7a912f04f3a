#include "tests/hostile/handle_count.h"

#include <windows.h>

#include <cstdint>

namespace zorfr::test {
namespace {

// Handle values are multiples of 4, handed out lowest first; a test program stays far below this.
constexpr uintptr_t HANDLE_VALUES = 0x4000;

}  // namespace

int ValidHandleCount() {
    int count = 0;
    for (uintptr_t value = 4; value < HANDLE_VALUES; value += 4) {
        DWORD flags = 0;
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    }
    return count;
}

}  // namespace zorfr::test
