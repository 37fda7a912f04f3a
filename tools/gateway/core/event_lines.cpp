/*
 * Turns each event into a console line and, once a file is open, a JSON line. The console switches
 * do not affect the file, which also gets details and what quiet mode holds back.
 */
#include "tools/gateway/core/event_lines.h"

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

EventLines::~EventLines() = default;

std::string EventLines::OpenFile(const std::string& path, Rotation rotation) {
    std::lock_guard lock(mutex_);
    file_ = std::make_unique<RotatingFile>(path, rotation);
    std::string refusal = file_->Open();
    // Dropping the file after a refusal leaves Log with the console alone.
    if (!refusal.empty()) {
        file_.reset();
    }
    return refusal;
}

void EventLines::Log(const Event& event) {
    std::lock_guard lock(mutex_);
    const bool error = event.kind == "error";
    // An error passes quiet mode, but one marked as a detail still needs verbose.
    if ((error || !quiet_) && (!event.detail || verbose_)) {
        console_("zorfr-gateway: " + event.text + "\n");
    }
    if (file_ == nullptr) {
        return;
    }
    nlohmann::ordered_json line = {{"time", UtcNow()}, {"kind", event.kind}, {"text", event.text}};
    if (event.fields.is_object()) {
        // An event's field named like one of the three above replaces its value.
        for (const auto& [key, value] : event.fields.items()) {
            line[key] = value;
        }
    }
    // Invalid UTF-8 is replaced, where the default handler would throw.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    file_->Write(text);
}

}  // namespace zorfr::gateway
