#include "tests/soak/run_request.h"

#include <algorithm>

#include "tests/soak/outcome.h"
#include "tests/soak/request_checks.h"
#include "tests/soak/request_figures.h"
#include "tests/soak/stall.h"
#include "tests/support/log_recorder.h"
#include "tests/support/wait_until.h"

namespace zorfr::soak {
namespace {

constexpr int LATE_ARRIVAL_GRACE_MS = 2000;
constexpr int READ_PAUSE_MS = 20;  // the driver's pause before a read's command
constexpr int DRAIN_MS = 50;       // its purge's read, when bytes wait

long long UsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

std::string Describe(const Connection& c, const SoakRequest& r, int number) {
    std::string plan;
    for (const Attempt& attempt : r.plan) {
        plan += (plan.empty() ? "" : ", ") + std::string(KindOf(attempt.fault).name) +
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
    const Clock::time_point start = Clock::now();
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
    figures.waiting_us += UsSince(start);
}

// Noise can fill the driver's count before the simulator has even framed the command: the faults are
// cleared (which ends the noise) only once it has, so that it takes the fault planned for it.
void EndNoise(Connection& c, const SoakRequest& r, Figures& figures) {
    constexpr std::chrono::milliseconds FRAMED{1000};
    test::WaitUntil([&] { return c.Stats().commands - c.stats.commands >= static_cast<long>(r.plan.size()); },
                    FRAMED);
    c.Control("clear " + std::to_string(r.panel), figures);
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

// What the call did, and what it found before it.
struct Made {
    int32_t result;
    test::GateValue buffer;  // the gate's value buffer before the call
    bool purged;             // bytes waited on the line, so the driver's purge had some to drain
    Clock::time_point called, returned;

    // How long the call took beyond its pause and purge.
    int TookMs(const SoakRequest& r) const {
        const int pause = (r.kind->access == Access::WRITE ? 0 : READ_PAUSE_MS) + (purged ? DRAIN_MS : 0);
        return static_cast<int>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(returned - called).count()) -
               pause;
    }
};

Made Make(Connection& c, const SoakRequest& r, Figures& figures) {
    const Clock::time_point start = Clock::now();
    Prepare(c, r, figures);
    figures.control_us += UsSince(start);
    test::ClearLog();
    Made made{};
    made.buffer = c.Buffer(Address(*r.kind, r.panel));
    made.purged = c.probe->Waiting() > 0;
    made.called = Clock::now();
    made.result = Call(c, r);
    made.returned = Clock::now();
    return made;
}

// Every check of the request; gives the bytes it left on the line.
int CheckAll(Connection& c, const SoakRequest& r, const Outcome& out, const Made& made, Figures& figures,
             const std::string& what) {
    if (!out.Allows(made.result)) {
        figures.Mismatch(Check::RESULT, what + ": result " + std::to_string(made.result) + ", expected " +
                                            std::to_string(out.result));
    }
    if (out.noise) {
        EndNoise(c, r, figures);
    }
    const int tail = CheckLine(c, out, figures, what);
    figures.waiting_us += UsSince(made.returned);
    CheckValue(c, r, out, figures, what);
    const Clock::time_point start = Clock::now();
    CheckExchange(c, r, out, figures, what);
    figures.control_us += UsSince(start);
    CheckLog(r, out.Allows(made.result) ? made.result : out.result, figures, what);
    return tail;
}

}  // namespace

void RunRequest(Connection& c, const SoakRequest& r, const Timing& timing, Figures& figures) {
    const std::string what = Describe(c, r, figures.requests + 1);
    AwaitLateReply(c, figures, what);
    const Outcome out = Predict(r, *c.model);
    const MismatchMark before = MarkMismatches(figures);
    const Made made = Make(c, r, figures);
    const int tail = CheckAll(c, r, out, made, figures, what);
    Measure(r, out, made.purged, made.called, made.returned, timing, figures);
    if (out.obeyed) {
        c.model->Put(r.panel, "state", r.value == 1 ? "R" : "O");
    }
    c.late_bytes = out.late_bytes;
    c.late_due = made.returned + std::chrono::milliseconds(LateAfterMs(r.plan));
    Count(c, r, out, made.result, made.buffer, tail, figures);
    ++figures.requests;
    if (!ExcuseStall(c, r, out, before, made.TookMs(r), timing, figures) &&
        figures.mismatches != before.counts && r.played) {
        c.Control("clear " + std::to_string(r.panel),
                  figures);  // faults left over would shift every later request
    }
}

}  // namespace zorfr::soak
