// A log file of bounded size, for any log the gateway writes: when a line would take the file past its
// size, the file becomes NAME.1 (NAME.1 becomes NAME.2, and so on), the oldest beyond the count kept is
// deleted, and NAME starts empty. So the files together never hold much more than size x count, whatever
// comes. One writer at a time (the caller locks).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zorfr::gateway {

struct Rotation {
    static constexpr uint64_t MIB = uint64_t{1} << 20;
    uint64_t max_bytes = 10 * MIB;  // of one file
    int keep = 5;                   // files in all, the one written included
};

class RotatingFile {
  public:
    RotatingFile(std::string path, Rotation rotation) : path_(std::move(path)), rotation_(rotation) {}
    ~RotatingFile();
    RotatingFile(const RotatingFile&) = delete;
    RotatingFile& operator=(const RotatingFile&) = delete;

    // Appends to the file already there; the reason when it cannot be opened.
    std::string Open();
    // Writes the whole line, rotating first when it would not fit; false when the file cannot be written.
    bool Write(std::string_view line);
    const std::string& path() const { return path_; }

  private:
    void Rotate();
    std::string Older(int n) const { return path_ + "." + std::to_string(n); }

    std::string path_;
    Rotation rotation_;
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
};

}  // namespace zorfr::gateway
