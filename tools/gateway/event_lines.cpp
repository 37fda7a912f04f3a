/*
 * Turns each event into a console line and, once a log file is open, into a JSON line as well,
 * both written under one lock. The console sink runs inside that lock, so a sink that logged an
 * event itself would block on it.
 */
#include "tools/gateway/event_lines.h"

#include <chrono>
#include <ctime>

namespace zorfr::gateway {

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", std::gmtime(&seconds));
    char full[48] = {};
    std::snprintf(full, sizeof full, "%s.%03dZ", text, static_cast<int>(ms));
    return full;
}

EventLines::~EventLines() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::string EventLines::OpenFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    file_ = std::fopen(path.c_str(), "ab");
    return file_ == nullptr ? "cannot open the log " + path + " for appending" : "";
}

void EventLines::Log(const Event& event) {
    std::lock_guard lock(mutex_);
    const bool error = event.kind == "error";
    // Quiet mode lets through errors alone, and a detail needs verbose whatever its kind. The file
    // below gets the event in either case.
    if ((error || !quiet_) && (!event.detail || verbose_)) {
        console_("zorfr-gateway: " + event.text + "\n");
    }
    if (file_ == nullptr) {
        return;
    }
    nlohmann::ordered_json line = {{"time", UtcNow()}, {"kind", event.kind}, {"text", event.text}};
    if (event.fields.is_object()) {
        // A field named time, kind or text replaces the value set above.
        for (const auto& [key, value] : event.fields.items()) {
            line[key] = value;
        }
    }
    // Bytes that are not valid UTF-8 become replacement characters; the default handler would
    // throw instead.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

}  // namespace zorfr::gateway
