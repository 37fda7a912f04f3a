// What the gateway tells: one event a line on the console and, on request, as JSON Lines in a file.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zorfr::gateway {

struct Event {
    std::string kind;               // "client", "write", "line", ...
    std::string text;               // the console's line
    nlohmann::ordered_json fields;  // the JSON line's other members
    bool detail = false;            // on the console only with -v (an exception answered, say)
};

class EventLog {
  public:
    virtual ~EventLog() = default;
    virtual void Log(const Event& event) = 0;
};

}  // namespace zorfr::gateway
