/*
 * Puts two destinations behind the LogFile interface: a disk file that is owned and closed on
 * destruction, and a terminal that is borrowed. The two functions at the end build them and hand
 * back the base class, so a caller writes the same way to either. Failure to open is reported
 * there, and a failed disk write by Write's result.
 */
#include "tools/cli/poll/log_file.h"

#include <cerrno>
#include <cstring>

namespace zorfr::cli {
namespace {

class DiskFile : public LogFile {
  public:
    // Takes ownership of an open stream. It must not be null, since the destructor closes it
    // unchecked; CreateLogFile tests for that first.
    DiskFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~DiskFile() override { std::fclose(file_); }
    // A copy would close the same stream twice.
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    bool Write(std::string_view text) override {
        return std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
    }
    std::string name() const override { return path_; }

  private:
    std::FILE* file_;
    std::string path_;
};

class OutputFile : public LogFile {
  public:
    explicit OutputFile(Terminal& terminal) : terminal_(terminal) {}
    bool Write(std::string_view text) override {
        terminal_.Out(text);
        return true;
    }
    std::string name() const override { return "standard output"; }

  private:
    // Borrowed: the terminal must outlive this object.
    Terminal& terminal_;
};

}  // namespace

Result<std::unique_ptr<LogFile>> CreateLogFile(const std::string& path) {
    // Binary: the CSV's line ends are its own, CR LF, on every system.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return Failure{"cannot write " + path + ": " + std::strerror(errno)};
    }
    return std::unique_ptr<LogFile>(std::make_unique<DiskFile>(file, path));
}

std::unique_ptr<LogFile> StandardOutput(Terminal& terminal) {
    return std::make_unique<OutputFile>(terminal);
}

}  // namespace zorfr::cli
