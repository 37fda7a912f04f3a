#include "tests/support/lines.h"

#include <cstdlib>

namespace zorfr::test {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // getenv gives null for an unset name, and a std::string must not be built from null.
    return value != nullptr ? value : "";
}

std::string LineVariable(int line, const char* what) {
    const std::string name = "ZORFR_LINE" + std::to_string(line) + "_" + what;
    return Env(name.c_str());
}

::testing::AssertionResult LinesAreUp(int count) {
    for (int line = 1; line <= count; ++line) {
        if (LineVariable(line, "COM").empty() || LineVariable(line, "PEER_COM").empty()) {
            return ::testing::AssertionFailure()
                   << "needs " << count << " lines from with_line.sh; line " << line << " is not there";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zorfr::test
