/*
 * Sorts line events into the request that Begin opened and prints them through the sink. Within a
 * request, a queue check starts an attempt, reads up to the write count as its purge, and reads
 * after the write as its reply. Current and NewAttempt decide which attempt an event belongs to,
 * while open_ and purging_ hold the phase. After End the request stays in place, so that what the
 * tool hears while waiting can still be added to it.
 */
#include "tools/trace/recorder.h"

namespace zorfr::trace {
namespace {

// The values are matched by position, so their order must follow the fields of ReadRecord.
ReadRecord RecordOf(const LineEvent& event) {
    return {event.start_ms,   event.end_ms, event.count, event.bytes,
            event.timeout_ms, event.ok,     event.error, event.stopped};
}

std::string Failure(std::string_view what, const LineEvent& event) {
    return std::string(what) + " refused: " + SystemErrorText(event.error);
}

}  // namespace

// Gives stamps a label for events that come before the first Begin, such as opening the port.
RequestTrace Recorder::Unbegun() {
    RequestTrace request;
    request.label = "line";
    return request;
}

// Replaces the previous request completely, so whatever is wanted from last() must be taken
// before. The line settings are carried over from setup_, because the port is often set up before
// a request starts.
void Recorder::Begin(std::string label) {
    request_ = RequestTrace();
    request_.label = std::move(label);
    request_.start_ms = clock_();
    request_.setup = setup_;
    open_ = true;
    purging_ = false;
}

void Recorder::End(std::string_view note) {
    request_.end_ms = clock_();
    open_ = false;
    if (!note.empty()) {
        Print(EventLine(StampAt(request_.end_ms, 0), "end: " + std::string(note)));
    }
}

void Recorder::OnLineEvent(const LineEvent& event) {
    // Once set, the mark stays for the whole request; a stop seen after End does not change it.
    request_.stopped = request_.stopped || (open_ && event.stopped);
    // Tested before the switch because the tool's own reads are READ events too and would
    // otherwise pass for the driver's.
    if (event.by_tool || event.call == LineCall::SETTLED) {
        OnSettle(event);
        return;
    }
    switch (event.call) {
        case LineCall::CHECK:
            OnCheck(event);
            return;
        case LineCall::READ:
            OnRead(event);
            return;
        case LineCall::WRITE:
            OnWrite(event);
            return;
        default:
            OnSetup(event);
            return;
    }
}

// Numbers start at 1, as 0 stands for no attempt in a stamp. The reference is to the stored
// attempt, so what callers fill in goes straight into the record.
Attempt& Recorder::NewAttempt() {
    Attempt attempt;
    attempt.number = static_cast<int>(request_.attempts.size()) + 1;
    request_.attempts.push_back(attempt);
    return request_.attempts.back();
}

// Gives null once the request has ended, which keeps late events from altering its last attempt.
Attempt* Recorder::Current() {
    return open_ && !request_.attempts.empty() ? &request_.attempts.back() : nullptr;
}

// The purge opens each attempt: the driver looks at the queue before every command.
void Recorder::OnCheck(const LineEvent& event) {
    if (!open_) {
        return;
    }
    Attempt& attempt = NewAttempt();
    // Recorded even when the call failed; just the printed text then differs. The empty last field
    // is the list of drains that OnRead fills.
    attempt.purge = {true, event.start_ms, event.count, event.line_errors, {}};
    purging_ = true;
    std::string text = event.count == 0 ? "purge: nothing waiting"
                                        : "purge: " + std::to_string(event.count) + " bytes waiting";
    if (event.line_errors != 0) {
        text += "; line errors: " + LineErrorsText(event.line_errors);
    }
    Print(EventLine(StampAt(event.start_ms, attempt.number),
                    event.ok ? text : Failure("ClearCommError", event)));
}

void Recorder::OnRead(const LineEvent& event) {
    Attempt* attempt = Current();
    if (attempt == nullptr) {
        if (open_) {
            attempt = &NewAttempt();  // a read with no purge before it
        } else {
            Print(BytesLines(StampAt(event.start_ms, 0), "<-", event.bytes, "outside a request"));
            return;
        }
    }
    // Until the write, whatever is read is left over from earlier. Reads that bring nothing are
    // recorded but not printed.
    if (purging_) {
        attempt->purge.drains.push_back(RecordOf(event));
        // Stamped when the read that brought them returned: they may have come during it.
        if (!event.bytes.empty()) {
            Print(BytesLines(StampAt(event.end_ms, attempt->number), "<-", event.bytes,
                             "discarded by the purge"));
        }
        return;
    }
    // Stored before printing, because ReadOutcome is given the attempt together with the record as
    // it stands in it.
    attempt->reads.push_back(RecordOf(event));
    Print(BytesLines(StampAt(event.end_ms, attempt->number), "<-", event.bytes,
                     ReadOutcome(*attempt, attempt->reads.back())));
}

void Recorder::OnWrite(const LineEvent& event) {
    Attempt* attempt = Current();
    // An attempt holds one command. A check followed by two writes gives attempt 1 with a purge
    // and attempt 2 without one.
    if (attempt == nullptr || attempt->sent) {
        if (!open_) {
            Print(BytesLines(StampAt(event.start_ms, 0), "->", event.bytes, "outside a request"));
            return;
        }
        attempt = &NewAttempt();
    }
    // From here on reads are replies to the command and no longer drains.
    purging_ = false;
    // Set for a refused or withheld write too: it says that the attempt has had its write, while
    // send_ok tells whether all bytes were taken.
    attempt->sent = true;
    attempt->send_ok = event.ok && event.count == event.bytes.size();
    attempt->withheld = event.stopped;
    attempt->sent_ms = event.start_ms;
    attempt->command = event.bytes;
    std::string outcome;
    // The stop comes first, so a withheld write is named as such whatever its ok and count say. A
    // write that succeeds with 5 of 8 bytes taken is reported as short.
    if (event.stopped) {
        outcome = "withheld: stopping";
    } else if (!event.ok) {
        outcome = Failure("write", event);
    } else if (!attempt->send_ok) {
        outcome = "short write: " + std::to_string(event.count) + " of " + std::to_string(event.bytes.size());
    }
    Print(BytesLines(StampAt(event.start_ms, attempt->number), "->", event.bytes, outcome));
}

// Works with or without an open request, adding to the one begun last. The stamp carries attempt
// 0, as what arrives now belongs to no attempt.
void Recorder::OnSettle(const LineEvent& event) {
    request_.waited = true;
    const Stamp stamp = StampAt(event.end_ms, 0);
    if (event.call == LineCall::SETTLED) {
        request_.settled = event.ok;
        const bool owed = event.count == 1;
        const std::string_view words =
            owed ? (event.ok ? "nothing owed any more, " : "replies still owed after ")
                 : (event.ok ? "line quiet, " : "line still busy, gave up waiting after ");
        Print(EventLine(stamp, std::string(words) + Milliseconds(event.end_ms - event.start_ms)));
        return;
    }
    // A wait may read many times and find nothing; such reads leave no trace beyond `waited`.
    if (!event.bytes.empty() || event.line_errors != 0) {
        request_.after.push_back({event.end_ms, event.bytes, event.line_errors});
        std::string outcome = "arrived after the request";
        if (event.line_errors != 0) {
            outcome += "; line errors: " + LineErrorsText(event.line_errors);
        }
        Print(BytesLines(stamp, "<-", event.bytes, outcome));
    }
}

// Opening, settings and pauses: shown when they tell something, recorded nowhere.
void Recorder::OnSetup(const LineEvent& event) {
    const Attempt* attempt = Current();
    const Stamp stamp = StampAt(event.start_ms, attempt != nullptr ? attempt->number : 0);
    switch (event.call) {
        case LineCall::OPEN:
            Print(EventLine(stamp, event.ok
                                       ? "open " + event.bytes
                                       : "open " + event.bytes + " failed: " + SystemErrorText(event.error)));
            // Makes the first nonzero timeout set after an open show again, even if it equals the
            // one shown before.
            shown_timeout_ = 0;
            return;
        case LineCall::CLOSE:
            Print(EventLine(stamp, event.ok ? "close" : Failure("close", event)));
            return;
        case LineCall::SET_STATE:
            if (event.ok) {
                // Kept twice: setup_ for the requests still to come, request_.setup for the
                // present one. Refused settings leave both as they were.
                setup_ = event.setup;
                request_.setup = event.setup;
            }
            Print(EventLine(stamp,
                            event.ok ? "line " + SetupText(event.setup) : Failure("line settings", event)));
            return;
        case LineCall::SET_TIMEOUTS:
            if (!event.ok) {
                Print(EventLine(stamp, Failure("timeouts", event)));
            } else if (!purging_ && event.count != shown_timeout_) {
                Print(EventLine(stamp, "reply timeout " + std::to_string(event.count) + " ms"));
                shown_timeout_ = event.count;
            }
            return;
        case LineCall::PAUSE:
            Print(EventLine(stamp, "pause " + std::to_string(event.count) + " ms"));
            return;
        default:
            // GET_STATE, SETUP and GET_TIMEOUTS end up here and are worth a line just when they
            // fail.
            if (!event.ok) {
                Print(EventLine(stamp, Failure(event.call == LineCall::GET_STATE ? "GetCommState"
                                               : event.call == LineCall::SETUP   ? "SetupComm"
                                                                                 : "GetCommTimeouts",
                                               event)));
            }
            return;
    }
}

void Recorder::Note(std::string_view text) {
    Print(EventLine(StampAt(clock_(), 0), text));
}

// Times are shown from the start of the request begun last: an event at 1250 ms in a request begun
// at 1000 ms is stamped 250. clock_ must therefore be the clock that stamps the events.
Stamp Recorder::StampAt(double ms, int attempt) const {
    return {request_.label, ms - request_.start_ms, attempt};
}

void Recorder::Print(const std::string& line) {
    // The sink is not owned and must outlive the recorder unless it is null.
    if (sink_ != nullptr) {
        sink_->Line(line);
    }
}

void Recorder::Print(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        Print(line);
    }
}

}  // namespace zorfr::trace
