#include "tests/soak/run_request.h"

#include <algorithm>
#include <cstring>

#include "tests/soak/outcome.h"
#include "tests/support/log_recorder.h"

namespace zorfr::soak {
namespace {

constexpr int LATE_ARRIVAL_GRACE_MS = 2000;
constexpr int TAIL_ARRIVAL_GRACE_MS = 1000;
constexpr int SINGLE_SLOT = 1;  // a single gate's value: bytes 2-3, after the host's two

std::string Describe(const Connection& c, const SoakRequest& r, int number) {
    std::string plan;
    for (const Attempt& attempt : r.plan) {
        plan += (plan.empty() ? "" : ", ") + std::string(FaultName(attempt.fault)) +
                (attempt.arg ? " " + std::to_string(attempt.arg) : "");
    }
    const std::string value = r.kind->access == Access::WRITE ? " := " + std::to_string(r.value) : "";
    return "request " + std::to_string(number) + " line " + c.name + " " + Address(*r.kind, r.panel) + value +
           " [" + (r.played ? plan : "unplayed panel") + "]";
}

// A late reply of the previous request must have arrived, unread, so that this request's purge meets it.
void AwaitLateReply(Connection& c, Figures& figures, const std::string& what) {
    if (c.late_bytes == 0) {
        return;
    }
    const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(c.late_due - Clock::now()).count();
    const int seen =
        c.probe->WaitFor(c.late_bytes, static_cast<int>(std::max<long long>(due, 0)) + LATE_ARRIVAL_GRACE_MS);
    if (seen == c.late_bytes) {
        ++figures.late_bytes_waiting;
    } else {
        figures.Mismatch(Check::LINE, what + ": " + std::to_string(seen) + " bytes waiting instead of the " +
                                          std::to_string(c.late_bytes) + " of the last request's late reply");
    }
    c.late_bytes = 0;
}

// The values change and the faults are queued; a refused control command counts as a mismatch.
void Prepare(Connection& c, const SoakRequest& r, Figures& figures) {
    for (const Change& change : r.changes) {
        c.Control("set " + std::to_string(change.panel) + " " + change.field + " " + change.value, figures);
    }
    for (const Attempt& attempt : r.plan) {
        if (const std::string command = FaultCommand(r.panel, attempt); !command.empty()) {
            c.Control(command, figures);
        }
    }
}

int32_t Call(Connection& c, const SoakRequest& r) {
    const std::string address = Address(*r.kind, r.panel);
    switch (r.kind->access) {
        case Access::READ:
            return c.host.Read(address, c.Buffer(address));
        case Access::BLOCK:
            return c.host.ReadBlock(address, c.Buffer(address));
        case Access::WRITE:
            return c.host.Write(address, r.value);
    }
    return -1;
}

void Expect(test::GateValue& expected, int slot, int16_t value) {
    std::memcpy(expected.bytes + 2 * slot, &value, 2);
}

// What the gate's buffer must hold now: bytes other than the value slots never change.
void UpdateExpected(Connection& c, const SoakRequest& r, const Outcome& out) {
    test::GateValue& expected = c.Expected(Address(*r.kind, r.panel));
    if (r.kind->access == Access::BLOCK && out.fresh) {
        for (int k = 0; k < SET_POINTS; ++k) {
            Expect(expected, k,
                   static_cast<int16_t>(std::stoi(c.model->Get(r.panel, "sp" + std::to_string(k + 1)))));
        }
    } else if (r.kind->access == Access::READ && out.fresh) {
        Expect(expected, SINGLE_SLOT, ShownValue(*r.kind, c.model->Get(r.panel, r.kind->field)));
    } else if (r.kind->access == Access::READ && out.junk && JunkValue(*r.kind)) {
        Expect(expected, SINGLE_SLOT, *JunkValue(*r.kind));
    }
}

std::string Hex(const test::GateValue& value) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : value.bytes) {
        text += {DIGITS[byte >> 4], DIGITS[byte & 15]};
    }
    return text;
}

void CheckValue(Connection& c, const SoakRequest& r, const Outcome& out, Figures& figures,
                const std::string& what) {
    if (r.kind->access == Access::WRITE) {
        return;
    }
    UpdateExpected(c, r, out);
    const std::string address = Address(*r.kind, r.panel);
    const test::GateValue& got = c.Buffer(address);
    const test::GateValue& expected = c.Expected(address);
    if (std::memcmp(got.bytes, expected.bytes, sizeof got.bytes) != 0) {
        figures.Mismatch(Check::VALUE, what + ": buffer " + Hex(got) + ", expected " + Hex(expected));
        // Judge the next read of the gate on its own.
        std::memcpy(c.Expected(address).bytes, got.bytes, sizeof got.bytes);
    }
}

void CheckExchange(Connection& c, const SoakRequest& r, const Outcome& out, Figures& figures,
                   const std::string& what) {
    const SimStats now = c.Stats();
    const SimStats& was = c.stats;
    const SimStats& seen = out.seen;
    const SimStats got{now.commands - was.commands, now.replies - was.replies, now.starts - was.starts,
                       now.stops - was.stops,       now.ignored - was.ignored, now.faults - was.faults};
    c.stats = now;
    if (got.commands != seen.commands || got.replies != seen.replies || got.starts != seen.starts ||
        got.stops != seen.stops || got.ignored != seen.ignored || got.faults != seen.faults) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "commands %ld/%ld replies %ld/%ld starts %ld/%ld stops %ld/%ld ignored %ld/%ld "
                      "faults %ld/%ld (seen/expected)",
                      got.commands, seen.commands, got.replies, seen.replies, got.starts, seen.starts,
                      got.stops, seen.stops, got.ignored, seen.ignored, got.faults, seen.faults);
        figures.Mismatch(Check::EXCHANGE, what + ": " + text);
    }
    const std::string last = c.sim.Send("last " + std::to_string(r.panel));
    const std::string command = CommandFor(*r.kind, r.panel, r.value);
    if (last != "OK " + command) {
        figures.Mismatch(Check::EXCHANGE, what + ": last command '" + last + "', expected " + command);
    }
}

std::vector<std::string> ExpectedLog(const SoakRequest& r, int32_t result) {
    const std::string gas = Address(*r.kind, r.panel);
    if (result == test::OK) {
        return {};
    }
    switch (r.kind->access) {
        case Access::READ:
            return {"DIVAV: Read Failed. GAS = " + gas + " rc = 2"};
        case Access::BLOCK:
            return {"DIVAV: Block Read Failed. GAS = " + gas + " rc = 2"};
        case Access::WRITE:
            return {"DIVAV: Write failed. GAS=" + gas + " rc = " + (result == test::FAILED ? "2" : "1")};
    }
    return {};
}

void CheckLog(const SoakRequest& r, const Outcome& out, Figures& figures, const std::string& what) {
    const std::vector<std::string> logged = test::Logged();
    if (logged != ExpectedLog(r, out.result)) {
        figures.Mismatch(Check::LOG, what + ": logged " + std::to_string(logged.size()) +
                                         " line(s), first '" + (logged.empty() ? "" : logged[0]) + "'");
    }
}

// Bytes left on the line: none, or the reply behind the junk, which the next request's purge must discard.
void CheckLine(Connection& c, const Outcome& out, Figures& figures, const std::string& what) {
    const int seen = out.waiting_after == 0 ? c.probe->Waiting()
                                            : c.probe->WaitFor(out.waiting_after, TAIL_ARRIVAL_GRACE_MS);
    if (seen != out.waiting_after) {
        figures.Mismatch(Check::LINE, what + ": " + std::to_string(seen) + " bytes waiting, expected " +
                                          std::to_string(out.waiting_after));
    } else if (seen > 0) {
        ++figures.garbage_tails_waiting;
    }
}

void Count(const SoakRequest& r, const Outcome& out, int32_t result, Figures& figures) {
    if (result >= 0 && result <= 2) {
        ++figures.results[static_cast<size_t>(r.kind->access)][static_cast<size_t>(result)];
    }
    for (const Attempt& attempt : r.plan) {
        ++figures.faults[static_cast<size_t>(attempt.fault)];
    }
    figures.unplayed += !r.played;
    figures.refused_by_mode += out.refused_by_mode;
    const bool write = r.kind->access == Access::WRITE;
    figures.junk_no_value += out.junk && !write && !JunkValue(*r.kind);
    figures.junk_as_value += out.junk && !write && JunkValue(*r.kind).has_value();
    figures.obeyed_rejected += write && out.obeyed && out.result == test::REJECTED;
    figures.obeyed_failed += write && out.obeyed && out.result == test::FAILED;
}

}  // namespace

void RunRequest(Connection& c, const SoakRequest& r, Figures& figures) {
    const std::string what = Describe(c, r, figures.requests + 1);
    AwaitLateReply(c, figures, what);
    const Outcome out = Predict(r, *c.model);
    const int before = figures.TotalMismatches();
    Prepare(c, r, figures);
    test::ClearLog();
    const int32_t result = Call(c, r);
    const Clock::time_point returned = Clock::now();
    if (result != out.result) {
        figures.Mismatch(Check::RESULT, what + ": result " + std::to_string(result) + ", expected " +
                                            std::to_string(out.result));
    }
    CheckLine(c, out, figures, what);
    CheckValue(c, r, out, figures, what);
    CheckExchange(c, r, out, figures, what);
    CheckLog(r, out, figures, what);
    if (out.obeyed) {
        c.model->Put(r.panel, "state", r.value == 1 ? "R" : "O");
    }
    c.late_bytes = out.late_bytes;
    c.late_due = returned + std::chrono::milliseconds(LateAfterMs(r.plan));
    Count(r, out, result, figures);
    ++figures.requests;
    if (figures.TotalMismatches() != before && r.played) {
        c.Control("clear " + std::to_string(r.panel),
                  figures);  // faults left over would shift every later request
    }
}

}  // namespace zorfr::soak
