/*
 * Compares what one request left behind with its predicted outcome and records each difference in
 * the figures under the check that found it. Two things on the connection carry over from request
 * to request: the expected buffer of each gate and the simulator counters last seen. CheckValue
 * and CheckExchange bring these up to date as they compare, so a difference is charged to one
 * request and the next starts level.
 */
#include "tests/soak/request_checks.h"

#include <cstring>
#include <vector>

#include "tests/support/log_recorder.h"

namespace zorfr::soak {
namespace {

constexpr int TAIL_ARRIVAL_GRACE_MS = 1000;
constexpr int STALE_TAIL_GRACE_MS = 50;  // a stale reply's successor comes right behind it, or not at all
constexpr int QUIET_MS = 30;             // a line this long without a new byte has fallen quiet
constexpr int SINGLE_SLOT = 1;           // a single gate's value: bytes 2-3, after the host's two

// Slots are 16 bits wide and copied in the machine's own byte order; slot 4, for instance, fills
// bytes 8 and 9.
void Expect(test::GateValue& expected, int slot, int16_t value) {
    std::memcpy(expected.bytes + 2 * slot, &value, 2);
}

// Takes over what was received, so these slots cannot differ in the later comparison while all
// bytes around them are still checked.
void ExpectAsGot(test::GateValue& expected, const test::GateValue& got, int first_slot, int slots) {
    std::memcpy(expected.bytes + 2 * first_slot, got.bytes + 2 * first_slot, static_cast<size_t>(2 * slots));
}

// What the gate's buffer must hold now: bytes other than the value slots never change.
void UpdateExpected(Connection& c, const SoakRequest& r, const Outcome& out) {
    const std::string address = Address(*r.kind, r.panel);
    test::GateValue& expected = c.Expected(address);
    const bool block = r.kind->access == Access::BLOCK;
    // Tested first, since after noise the slots may hold anything and no value from the model can
    // be demanded. When no branch applies, as for a failed read or junk that decodes to no value,
    // the expected buffer keeps its old content.
    if (out.any_value) {
        ExpectAsGot(expected, c.Buffer(address), block ? 0 : SINGLE_SLOT, block ? SET_POINTS : 1);
    } else if (block && out.fresh) {
        // A block fills the buffer from slot 0, unlike a single value: sp1 goes to bytes 0-1, sp2
        // to bytes 2-3.
        for (int k = 0; k < SET_POINTS; ++k) {
            Expect(expected, k,
                   static_cast<int16_t>(std::stoi(c.model->Get(r.panel, "sp" + std::to_string(k + 1)))));
        }
    } else if (!block && out.fresh) {
        Expect(expected, SINGLE_SLOT, ShownValue(*r.kind, c.model->Get(r.panel, r.kind->field)));
    } else if (!block && out.junk && JunkValue(*r.kind)) {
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

// The texts are compared whole, so the different spacing of the write line matters. A read that
// did not end OK is expected to log rc = 2 whatever its result, while a write logs 2 for FAILED
// and 1 for any other.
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

}  // namespace

int CheckLine(Connection& c, const Outcome& out, Figures& figures, const std::string& what) {
    const int grace = out.stale ? STALE_TAIL_GRACE_MS : TAIL_ARRIVAL_GRACE_MS;
    // With noise the count is taken once the line falls quiet; with nothing foretold it is taken
    // at once; otherwise the probe waits up to the grace time for the foretold count.
    const int seen = out.unforeseen           ? c.probe->WaitQuiet(QUIET_MS, grace)
                     : out.waiting_after == 0 ? c.probe->Waiting()
                                              : c.probe->WaitFor(out.waiting_after, grace);
    // Must come before the count is compared, which would report the missing bytes as a mismatch.
    // A stale reply with no successor is only counted.
    if (out.stale && seen == 0) {
        ++figures.stale_missed;
    } else if (out.unforeseen ? seen < out.waiting_after : seen != out.waiting_after) {
        figures.Mismatch(Check::LINE, what + ": " + std::to_string(seen) + " bytes waiting, expected " +
                                          (out.unforeseen ? "at least " : "") +
                                          std::to_string(out.waiting_after));
    } else if (seen > 0) {
        ++(out.unforeseen ? figures.unforeseen_tails_waiting : figures.garbage_tails_waiting);
    }
    return seen;
}

void CheckValue(Connection& c, const SoakRequest& r, const Outcome& out, Figures& figures,
                const std::string& what) {
    if (r.kind->access == Access::WRITE) {
        return;
    }
    // Has to run before the comparison, as it moves the expected buffer on from the last read of
    // this gate to this one.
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
    // The simulator's counters keep running, so the request's share is the difference from the
    // last reading. It must be worked out before c.stats is overwritten, because `was` refers to
    // that same object.
    const SimStats got{now.commands - was.commands, now.replies - was.replies, now.starts - was.starts,
                       now.stops - was.stops,       now.ignored - was.ignored, now.faults - was.faults};
    c.stats = now;
    const auto same = [&](const SimStats& s) {
        return got.commands == s.commands && got.replies == s.replies && got.starts == s.starts &&
               got.stops == s.stops && got.ignored == s.ignored && got.faults == s.faults;
    };
    // After a stale reply a second set of counts is accepted too, the one Missed derives from the
    // expected counts.
    if (!same(seen) && !(out.stale && same(Missed(seen)))) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "commands %ld/%ld replies %ld/%ld starts %ld/%ld stops %ld/%ld ignored %ld/%ld "
                      "faults %ld/%ld (seen/expected)",
                      got.commands, seen.commands, got.replies, seen.replies, got.starts, seen.starts,
                      got.stops, seen.stops, got.ignored, seen.ignored, got.faults, seen.faults);
        figures.Mismatch(Check::EXCHANGE, what + ": " + text);
    }
    // Counters alone would not show a command with the wrong content, so its text is compared as
    // well.
    const std::string last = c.sim.Send("last " + std::to_string(r.panel));
    const std::string command = CommandFor(*r.kind, r.panel, r.value);
    if (last != "OK " + command) {
        figures.Mismatch(Check::EXCHANGE, what + ": last command '" + last + "', expected " + command);
    }
}

// Needs the log cleared just before the call, as Make does, or older lines would count against
// this request. The number, order and text of the lines must all match, though the message quotes
// just the first.
void CheckLog(const SoakRequest& r, int32_t result, Figures& figures, const std::string& what) {
    const std::vector<std::string> logged = test::Logged();
    if (logged != ExpectedLog(r, result)) {
        figures.Mismatch(Check::LOG, what + ": logged " + std::to_string(logged.size()) +
                                         " line(s), first '" + (logged.empty() ? "" : logged[0]) + "'");
    }
}

}  // namespace zorfr::soak
