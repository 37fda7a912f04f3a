/*
 * Writes trace lines to a callback or a file, adding the line end that callers leave off.
 */
#include "tools/trace/sink.h"

#include <cerrno>
#include <cstring>

namespace zorfr::trace {

void FunctionSink::Line(std::string_view line) {
    write_(std::string(line) + "\n");
}

tools::Result<std::unique_ptr<FileSink>> FileSink::Open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return tools::Failure{"cannot write the trace to " + path + ": " + std::strerror(errno)};
    }
    // The constructor is private, so make_unique cannot reach it; only a non-null file gets here,
    // which the destructor relies on.
    return std::unique_ptr<FileSink>(new FileSink(file));
}

FileSink::~FileSink() {
    std::fclose(file_);
}

void FileSink::Line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

}  // namespace zorfr::trace
