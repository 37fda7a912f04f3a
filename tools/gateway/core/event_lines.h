// The gateway's events as lines: on the console ("zorfr-gateway: ...", details only with -v, nothing but
// errors with -q) and, with --log FILE, each as a JSON line with its time, written through as it comes
// into a file that rotates by size (--log-max-mb, --log-keep). Both threads log: one lock.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tools/gateway/core/event_log.h"
#include "tools/gateway/core/network.h"
#include "tools/gateway/core/rotating_file.h"

namespace zorfr::gateway {

class EventLines : public EventLog {
  public:
    using Sink = std::function<void(const std::string& line)>;

    EventLines(Sink console, bool quiet, bool verbose)
        : console_(std::move(console)), quiet_(quiet), verbose_(verbose) {}
    ~EventLines() override;
    EventLines(const EventLines&) = delete;
    EventLines& operator=(const EventLines&) = delete;

    // Appends to `path`; the reason when it cannot be opened.
    std::string OpenFile(const std::string& path, Rotation rotation);
    void Log(const Event& event) override;

  private:
    Sink console_;
    bool quiet_;
    bool verbose_;
    std::unique_ptr<RotatingFile> file_;
    std::mutex mutex_;
};

// "2026-12-19T04:47:21.123Z"
std::string UtcNow();

}  // namespace zorfr::gateway
