// One request of the driver as its line traffic shows it: the attempts, each a purge, a command and the
// reads of its reply, and what arrived after the request while the tool waited for a quiet line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/trace/line_event.h"

namespace zorfr::trace {

struct ReadRecord {
    double start_ms = 0;
    double end_ms = 0;
    uint32_t asked = 0;
    std::string bytes;
    uint32_t timeout_ms = 0;  // the reply timeout the read waited with
    bool ok = true;           // false: the system refused the read
    uint32_t error = 0;       // its error code then
    bool stopped = false;     // cut short by a stop request
};

// The driver's purge before each command: a look at the input queue, then reads that throw away what waits.
struct Purge {
    bool checked = false;
    double at_ms = 0;
    uint32_t waiting = 0;      // bytes the queue held
    uint32_t line_errors = 0;  // the port's error flags at that moment
    std::vector<ReadRecord> drains;

    std::string Discarded() const;
};

enum class ReadEnd {
    COMPLETE,  // every byte asked for came
    SHORT,     // some came, then the timeout ran out
    NOTHING,   // nothing came within the timeout
    REFUSED,   // the system refused a read
    STOPPED,   // a stop request ended the wait
    NOT_READ,  // no reply read was made
};

struct Attempt {
    int number = 0;  // from 1
    Purge purge;
    bool sent = false;  // the driver wrote its command
    bool send_ok = false;
    bool withheld = false;  // a stop request kept the command off the line
    double sent_ms = 0;
    std::string command;  // the bytes the driver gave to write
    std::vector<ReadRecord> reads;

    uint32_t Expected() const;  // reply length: what the first read asked for
    std::string Reply() const;  // every byte the reads got
    ReadEnd End() const;
    double ReplyEndMs() const;  // when the last read returned, or sent_ms
    uint32_t TimeoutMs() const;
};

struct Arrival {
    double at_ms = 0;
    std::string bytes;
    uint32_t line_errors = 0;
};

struct RequestTrace {
    std::string label;
    double start_ms = 0;
    double end_ms = 0;
    std::vector<Attempt> attempts;
    std::vector<Arrival> after;  // bytes that came after the request, while the tool waited for a quiet line
    bool waited = false;         // the tool waited for a quiet line after the request
    bool settled = false;        // and the line went quiet
    bool stopped = false;        // a stop request cut the request short
    LineSetup setup{};           // the line's settings as the driver last set them; baud 0: not seen

    // Commands that went out on the line.
    int CommandsSent() const;
};

}  // namespace zorfr::trace
