// Child processes for the line test: socat pty pairs and the simulator. None can outlive the test: each is
// stopped by its own process id when its owner goes, and the kernel ends it if the test itself dies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zorfr::sim::test {

class Child {
  public:
    struct Io {
        bool stdin_pipe = false;
        std::string stdout_file = "/dev/null";
        std::string stderr_file = "/dev/null";
    };

    Child() = default;
    Child(const std::vector<std::string>& argv, const Io& io);
    ~Child() { Stop(); }
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;

    pid_t pid() const { return pid_; }
    bool running();
    // Writes to the child's standard input (with Io::stdin_pipe).
    bool Send(const std::string& text);
    void CloseInput();
    // The exit status (or 128 + signal) once it has ended within `timeout`.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL if it has not ended after a few seconds; gives the exit status.
    std::optional<int> Stop();

  private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::optional<int> status_;
};

// A socat pty pair; a and b are the two ends' paths.
class PtyPair {
  public:
    explicit PtyPair(const std::string& directory, const std::string& name);
    std::string a;
    std::string b;

  private:
    Child socat_;
};

// The test's end of a line, raw.
class Peer {
  public:
    explicit Peer(const std::string& path);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void Send(const std::string& bytes);
    // Reads until `count` bytes have come or `timeout` has passed.
    std::string Read(std::size_t count, std::chrono::milliseconds timeout);
    // Everything that comes within `window`.
    std::string ReadFor(std::chrono::milliseconds window);
    // One line (LF ended, LF included), or what came until the timeout.
    std::string ReadLine(std::chrono::milliseconds timeout);

  private:
    int fd_ = -1;
};

// A fresh folder under /tmp, removed with its contents at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
// Waits until `path` exists (and is not empty).
bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout);

}  // namespace zorfr::sim::test
