/*
 * Runs programs and terminal lines for tests. Child forks and executes a program with its streams
 * redirected, and keeps its exit status once it has been reaped. PtyPair uses a Child running
 * socat to join two pseudo-terminals, and Peer opens a terminal path to exchange raw bytes with
 * whatever is at the other end. The waits and reads take a time limit, so a program that hangs
 * gives an empty or partial result.
 */
#include "processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "tests/support/wait_until.h"

namespace zorfr::sim::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Follows the shell's convention: a child ended by SIGTERM (15) gives 143, one ended by SIGKILL
// (9) gives 137.
int ExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeChild(char* const* argv, const Child::Io& io, int stdin_read, pid_t parent) {
    // Ends the child when the test process goes, however it goes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal will come. The child then has a new
    // parent, which this detects.
    if (getppid() != parent) {
        _exit(127);
    }
    const int out = open(io.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(io.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = stdin_read >= 0 ? stdin_read : open("/dev/null", O_RDONLY);
    // The copies made by dup2 stay open across exec, even where the original descriptor is marked
    // close-on-exec.
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execvp(argv[0], argv);
    // Reached only when exec failed, so the parent sees status 127. _exit leaves alone the output
    // buffers copied from the parent, which exit would write out a second time.
    _exit(127);
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const Io& io) {
    int pipe_fds[2] = {-1, -1};
    // Close-on-exec keeps the write end out of this and later children. A copy held there would
    // stop the reader from seeing end of input.
    if (io.stdin_pipe && pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return;
    }
    // Built before the fork because the child may not allocate memory. execvp needs the null
    // pointer at the end.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        BecomeChild(args.data(), io, pipe_fds[0], parent);
    }
    if (pipe_fds[0] >= 0) {
        close(pipe_fds[0]);
    }
    stdin_fd_ = pipe_fds[1];
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      status_(other.status_) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        // Ends the process held so far, which would otherwise run on with nothing left to stop or
        // reap it.
        Stop();
        pid_ = std::exchange(other.pid_, -1);
        stdin_fd_ = std::exchange(other.stdin_fd_, -1);
        status_ = other.status_;
    }
    return *this;
}

bool Child::running() {
    return pid_ > 0 && !Wait(0ms);
}

bool Child::Send(const std::string& text) {
    return stdin_fd_ >= 0 && write(stdin_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void Child::CloseInput() {
    if (stdin_fd_ >= 0) {
        close(stdin_fd_);
        stdin_fd_ = -1;
    }
}

std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
    // Once reaped, the pid may be given to another process, so the stored status answers later
    // calls and waitpid is not called again.
    if (status_ || pid_ <= 0) {
        return status_;
    }
    zorfr::test::WaitUntil(
        [&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = ExitStatus(status);
            }
            return status_.has_value();
        },
        timeout);
    return status_;
}

std::optional<int> Child::Stop() {
    CloseInput();
    // This guard matters: kill with -1 would signal every process it may reach, and with 0 the
    // whole process group.
    if (pid_ <= 0 || status_) {
        return status_;
    }
    kill(pid_, SIGTERM);
    if (!Wait(3s)) {
        kill(pid_, SIGKILL);
        Wait(3s);
    }
    return status_;
}

PtyPair::PtyPair(const std::string& directory, const std::string& name)
    : a(directory + "/" + name + "-a"), b(directory + "/" + name + "-b") {
    socat_ = Child({"socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b}, {});
    zorfr::test::WaitUntil([&] { return std::filesystem::exists(a) && std::filesystem::exists(b); });
}

Peer::Peer(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    termios settings{};
    if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
        // Raw mode turns off echo, line editing and newline translation, so bytes pass unchanged.
        cfmakeraw(&settings);
        tcsetattr(fd_, TCSANOW, &settings);
    }
}

Peer::~Peer() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void Peer::Send(const std::string& bytes) {
    if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
}

std::string Peer::Read(std::size_t count, std::chrono::milliseconds timeout) {
    std::string got;
    // The deadline is fixed once, so bytes trickling in do not extend the wait. What has arrived
    // by then is returned.
    const Clock::time_point until = Clock::now() + timeout;
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd poller{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&poller, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[512];
        const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

std::string Peer::ReadFor(std::chrono::milliseconds window) {
    return Read(1 << 20, window);
}

std::string Peer::ReadLine(std::chrono::milliseconds timeout) {
    std::string line;
    const Clock::time_point until = Clock::now() + timeout;
    while (!line.ends_with('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        // Reads single bytes so that whatever follows the newline stays for the next read. On
        // timeout the line comes back without its newline.
        const std::string byte = left.count() > 0 ? Read(1, left) : "";
        if (byte.empty()) {
            break;
        }
        line += byte;
    }
    return line;
}

TempDir::TempDir() {
    // An array, because mkdtemp writes the chosen name over the X characters.
    char pattern[] = "/tmp/zorfr-sim-test.XXXXXX";
    path_ = mkdtemp(pattern) != nullptr ? pattern : "";
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) {
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Waits for content, since a file already exists, still empty, from the moment its writer opens
// it.
bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout) {
    return zorfr::test::WaitUntil(
        [&] {
            std::error_code ignored;
            return std::filesystem::exists(path, ignored) && std::filesystem::file_size(path, ignored) > 0;
        },
        timeout);
}

}  // namespace zorfr::sim::test
