// Stands for the host: imports err from KASTOR.dll the way the host's program does.
#include <cstdint>
#include <cstdio>

extern "C" int err(int32_t level, const char* format, ...);

int main() {
    err(32, "host started");
    std::puts("host ran");
    return 0;
}
