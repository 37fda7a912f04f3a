// A stand-in for the host's KASTOR.dll that records every err call (level and formatted text) for tests.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int CAPACITY = 1024;
constexpr int TEXT_SIZE = 1024;

struct Entry {
    int32_t level;
    char text[TEXT_SIZE];
};

Entry entries[CAPACITY];
int count = 0;

}  // namespace

extern "C" int err(int32_t level, const char* format, ...) {
    // Past capacity the last entry is overwritten, so a flood still shows its latest message.
    Entry& entry = entries[count < CAPACITY ? count : CAPACITY - 1];
    entry.level = level;
    va_list args;
    va_start(args, format);
    std::vsnprintf(entry.text, TEXT_SIZE, format, args);
    va_end(args);
    if (count < CAPACITY) {
        ++count;
    }
    return 0;
}

extern "C" int KastorCount() {
    return count;
}
extern "C" int32_t KastorLevel(int i) {
    return i >= 0 && i < count ? entries[i].level : -1;
}
extern "C" const char* KastorText(int i) {
    return i >= 0 && i < count ? entries[i].text : "";
}
extern "C" void KastorClear() {
    count = 0;
}
