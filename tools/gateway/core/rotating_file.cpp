#include "tools/gateway/core/rotating_file.h"

namespace zorfr::gateway {

RotatingFile::~RotatingFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::string RotatingFile::Open() {
    file_ = std::fopen(path_.c_str(), "ab");
    if (file_ == nullptr) {
        return "cannot open the log " + path_ + " for appending";
    }
    std::fseek(file_, 0, SEEK_END);
    const long at = std::ftell(file_);
    size_ = at > 0 ? static_cast<uint64_t>(at) : 0;
    return "";
}

// Windows' rename does not replace a file: each target is removed first. The oldest goes; the rest move
// up one, from the oldest down, so every target is free when its turn comes.
void RotatingFile::Rotate() {
    std::fclose(file_);
    file_ = nullptr;
    if (rotation_.keep > 1) {
        std::remove(Older(rotation_.keep - 1).c_str());
        for (int n = rotation_.keep - 2; n >= 1; --n) {
            std::rename(Older(n).c_str(), Older(n + 1).c_str());
        }
        std::remove(Older(1).c_str());
        std::rename(path_.c_str(), Older(1).c_str());
    }
    file_ = std::fopen(path_.c_str(), "wb");
    size_ = 0;
}

bool RotatingFile::Write(std::string_view line) {
    if (file_ != nullptr && size_ > 0 && size_ + line.size() > rotation_.max_bytes) {
        Rotate();
    }
    if (file_ == nullptr) {
        return false;
    }
    const std::size_t wrote = std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
    size_ += wrote;
    return wrote == line.size();
}

}  // namespace zorfr::gateway
