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
    // Events of one kind from one client that come often are folded into a count (FoldingLog): the kind,
    // and the client's address without its port. Empty fold: always told (writes, the line, panels).
    std::string fold{};
    std::string from{};
};

class EventLog {
  public:
    virtual ~EventLog() = default;
    virtual void Log(const Event& event) = 0;
};

}  // namespace zorfr::gateway
