// Reads what the driver logged through the recording KASTOR.dll.
#pragma once

#include <string>
#include <vector>

namespace zorfr::test {

struct LogEntry {
    int level;
    std::string text;
};

std::vector<LogEntry> LoggedEntries();
// Texts only, in order.
std::vector<std::string> Logged();
void ClearLog();

}  // namespace zorfr::test
