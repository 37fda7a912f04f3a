// A file poll writes as it goes (its CSV log) or once at the end (its trend), or standard output for '-'.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "tools/cli/command_line/shared_names.h"
#include "tools/common/console/terminal.h"
#include "tools/common/result.h"

namespace zorfr::cli {

class LogFile {
  public:
    virtual ~LogFile() = default;
    // Written through to the system at once, so that what was written survives the tool; false on failure.
    virtual bool Write(std::string_view text) = 0;
    virtual std::string name() const = 0;
};

// Created anew (an earlier file of that name is replaced); the reason, in words, when it cannot be.
Result<std::unique_ptr<LogFile>> CreateLogFile(const std::string& path);
// '-': the terminal's standard output.
std::unique_ptr<LogFile> StandardOutput(Terminal& terminal);

}  // namespace zorfr::cli
