// Where trace lines go: standard error (through the tool's console) or a file.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tools/common/result.h"

namespace zorfr::trace {

class TraceSink {
  public:
    virtual ~TraceSink() = default;
    // One line, without its line end.
    virtual void Line(std::string_view line) = 0;
};

// Hands each line, with its line end, to a function: the console's standard error, say.
class FunctionSink : public TraceSink {
  public:
    explicit FunctionSink(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
    void Line(std::string_view line) override;

  private:
    std::function<void(std::string_view)> write_;
};

// Appends to a file, flushed line by line so that a hung request still leaves its trace.
class FileSink : public TraceSink {
  public:
    static tools::Result<std::unique_ptr<FileSink>> Open(const std::string& path);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    void Line(std::string_view line) override;

  private:
    explicit FileSink(std::FILE* file) : file_(file) {}
    std::FILE* file_;
};

}  // namespace zorfr::trace
