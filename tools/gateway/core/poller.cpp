/*
 * Run opens the line, turns rounds and pauses between them, serving write orders at each stage.
 * Each call on the source, read or write, first goes through Settle, which decides the reading
 * held from the call before; only then may Keep hold a new one. A failed port is noted in lost_,
 * which makes ReadPanel return early and lets Round close the line in one place. Orders taken
 * while the line is down are finished as failed, not kept for later.
 */
#include "tools/gateway/core/poller.h"

#include <algorithm>

namespace zorfr::gateway {
namespace {

constexpr int64_t SLICE_MS = 50;  // how soon a stop or an order is seen while the thread waits

}  // namespace

// answering_ is indexed by panel number, hence the extra slot. It starts true, so a panel silent
// from the start is logged once and one that answers is not announced as back.
Poller::Poller(GateSource& source, Cache& cache, WriteQueue& writes, EventLog& log, PollPlan plan,
               Clock clock)
    : source_(source),
      cache_(cache),
      writes_(writes),
      log_(log),
      plan_(std::move(plan)),
      clock_(std::move(clock)),
      backoff_ms_(plan_.first_backoff_ms),
      answering_(LAST_PANEL + 1, true) {}

void Poller::Say(const std::string& kind, const std::string& text, nlohmann::ordered_json fields) {
    log_.Log({kind, text, std::move(fields)});
}

bool Poller::Open() {
    if (open_) {
        return true;
    }
    const std::string why = source_.Open();
    if (!why.empty()) {
        // The same reason again is not logged, so a port that stays away gives one entry, not one
        // a try.
        if (why != refusal_) {
            Say("line",
                "the line does not open: " + why + " (trying again, every " +
                    std::to_string(plan_.longest_backoff_ms / 1000) + " s at most)",
                {{"event", "open failed"}, {"reason", why}});
        }
        refusal_ = why;
        return false;
    }
    open_ = true;
    // lost_ stays set from the failure until here; a new round would otherwise end at its first
    // gate.
    lost_ = false;
    refusal_.clear();
    backoff_ms_ = plan_.first_backoff_ms;
    cache_.SetLineOpen(true);
    Say("line", "the line is open", {{"event", "open"}});
    return true;
}

void Poller::LoseLine(const std::string& why) {
    // The call that lost the line may itself have brought a good reading, which is then still
    // held. With nothing left to confirm it, it is stored suspect.
    Settle(std::nullopt, false);
    source_.Close();
    open_ = false;
    cache_.SetLineOpen(false);
    Say("line", "the line failed: " + why + "; opening it again", {{"event", "lost"}, {"reason", why}});
}

void Poller::ServeWrites() {
    while (std::optional<WriteOrder> order = writes_.Take(clock_())) {
        const std::string command = order->start ? "start" : "stop";
        // This outcome stands when the line is down, so the order is finished without touching the
        // source.
        WriteOutcome outcome{WriteResult::FAILED, "the serial line is down", false};
        if (open_ && !lost_) {
            outcome = source_.Write(order->panel, order->start);
            // The write is also the next call after the held reading, so it settles that one as a
            // read would.
            Settle(outcome.revises, !outcome.line_lost);
        }
        writes_.Finish(*order, outcome);
        lost_ = lost_ || outcome.line_lost;
        const bool done = outcome.result == WriteResult::ACKNOWLEDGED;
        // In the order of WriteResult's values, which index it.
        static const char* const RESULTS[] = {"acknowledged", "refused", "failed"};
        const std::string result = RESULTS[static_cast<int>(outcome.result)];
        Say("write",
            "panel " + PanelDigits(order->panel) + ": " + command + " from " + order->client + " " + result +
                (done ? "" : ": " + outcome.reason),
            {{"panel", order->panel},
             {"command", command},
             {"client", order->client},
             {"result", result},
             {"reason", outcome.reason}});
    }
}

// Every gate in the first round; then each every so many rounds, panel by panel on different rounds, so
// the gates of a slow class do not all come in one long round.
bool Poller::Due(int panel, std::size_t gate) const {
    const int every = RoundsBetween(plan_.scan, panel, gate);
    // With every = 5, panel 3 is due in rounds 2, 7 and 12, panel 4 in rounds 1, 6 and 11. The
    // divisor must not be 0.
    return round_ == 0 || (round_ + static_cast<uint64_t>(panel)) % static_cast<uint64_t>(every) == 0;
}

void Poller::ReadPanel(int panel, const std::atomic<bool>& stop) {
    const auto at = static_cast<std::size_t>(panel);
    bool silent = false;
    for (const std::size_t gate : plan_.gates) {
        if (stop || lost_) {
            return;
        }
        // Before the check for due gates, so an order need not wait for the next gate that is
        // read. The write may lose the line, hence the second look at lost_.
        ServeWrites();
        if (lost_) {
            return;
        }
        if (!Due(panel, gate)) {
            continue;
        }
        // A panel that did not answer costs four reply timeouts a gate: one gate a round tells when it is
        // back.
        if (silent) {
            cache_.Store(panel, gate,
                         {Status::FAILED, {}, "not read this round: the panel did not answer", true, false});
            continue;
        }
        // Only a panel known to be silent gets the flag that lets a waiting order cut its read
        // short. Once a gate answers, answering_ is true again and the panel's next gates are read
        // without it.
        const bool trying = !answering_[at];
        const Then then = last_of_round_ == std::make_pair(panel, gate) ? Then::PAUSE : Then::REQUEST;
        const Reading reading = source_.Read(panel, gate, trying ? &writes_.waiting() : nullptr, then);
        // This must come before Keep, which would overwrite the reading still held.
        Settle(reading.revises, !reading.line_lost);
        if (stop) {
            return;  // a read the stop cut short says nothing of the panel
        }
        // A cut try proves nothing, so neither this gate's entry nor answering_ changes. The
        // panel's other due gates are marked failed without being tried.
        if (reading.cut) {
            silent = true;  // it is tried again next round
            continue;
        }
        Keep(panel, gate, reading);
        lost_ = reading.line_lost;
        silent = reading.no_answer;
        const bool answers = !reading.no_answer;
        // Logged on a change only. A lost line is left out, since it says nothing about the panel.
        if (answers != answering_[at] && !reading.line_lost) {
            answering_[at] = answers;
            Say("panel",
                "panel " + PanelDigits(panel) + (answers ? " answers again" : " does not answer") + " (" +
                    GateAddress(panel, gate) + (answers ? "" : ": " + reading.reason) + ")",
                {{"panel", panel}, {"answers", answers}, {"gate", GateAddress(panel, gate)}});
        }
    }
}

void Poller::Keep(int panel, std::size_t gate, const Reading& reading) {
    if (reading.verdict == Status::GOOD) {
        // The time is taken now, because the reading reaches the cache only after the next call,
        // perhaps a whole pause later.
        held_ = Held{panel, gate, reading, clock_()};
    } else {
        cache_.Store(panel, gate, reading);
    }
}

void Poller::Settle(const std::optional<std::string>& revises, bool seen) {
    if (!held_) {
        return;
    }
    const Held held = *held_;
    // Emptied first, so a reading is settled once however many calls follow before the next Keep.
    held_.reset();
    if (!revises && seen) {
        cache_.Store(held.panel, held.gate, held.reading, held.read_ms);
        if (served_) {
            served_(held.panel, held.gate, held.reading);
        }
        return;
    }
    // Without a revision the call must have seen the line to confirm the reading. A revision
    // counts even when the line was lost, and is the one case logged here.
    if (!revises) {
        cache_.Store(
            held.panel, held.gate,
            {Status::SUSPECT, {}, "not confirmed: the line failed before a second reply was ruled out"});
        return;
    }
    cache_.Store(held.panel, held.gate, {Status::SUSPECT, {}, *revises});
    const std::string address = GateAddress(held.panel, held.gate);
    Say("panel",
        "panel " + PanelDigits(held.panel) + ": " + address +
            "'s reading is suspect after all, never served (" + *revises + ")",
        {{"panel", held.panel}, {"event", "revised"}, {"gate", address}, {"reason", *revises}});
}

bool Poller::Round(const std::atomic<bool>& stop) {
    const int64_t start = clock_();
    cache_.RoundStarted();
    // The panels that answer first: a silent one's tries come last, so they delay no other panel's values.
    std::vector<int> order;
    for (const bool answering : {true, false}) {
        for (const int panel : plan_.panels) {
            if (answering_[static_cast<std::size_t>(panel)] == answering) {
                order.push_back(panel);
            }
        }
    }
    // The round's last reading is the one the pause follows.
    last_of_round_.reset();
    // Same order and same test as the reading below, so the last pair set is the last one due.
    for (const int panel : order) {
        for (const std::size_t gate : plan_.gates) {
            if (Due(panel, gate)) {
                last_of_round_ = std::make_pair(panel, gate);
            }
        }
    }
    for (const int panel : order) {
        ReadPanel(panel, stop);
        if (lost_) {
            LoseLine("the port refused a read or a write");
            // Returning before the count goes up makes the next round ask for the same gates; a
            // first round that failed starts again with every gate.
            return false;
        }
    }
    ++round_;
    if (!stop) {
        cache_.RoundDone(static_cast<uint32_t>(std::clamp<int64_t>(clock_() - start, 0, UINT32_MAX)));
    }
    return true;
}

void Poller::Pause(int64_t ms, const std::atomic<bool>& stop) {
    const int64_t until = clock_() + ms;
    // What is left is taken from the clock each time, so the time spent on orders does not
    // lengthen the pause. Zero or less returns at once.
    for (int64_t left = ms; !stop && left > 0; left = until - clock_()) {
        if (writes_.WaitForOrder(std::min(left, SLICE_MS))) {
            ServeWrites();
        }
    }
}

void Poller::Run(const std::atomic<bool>& stop) {
    while (!stop) {
        if (!Open()) {
            ServeWrites();  // each refused at once: the line is down
            Pause(backoff_ms_, stop);
            // With the default plan the waits are 1, 2, 4, 8, 16 and then 30 s.
            backoff_ms_ = std::min(backoff_ms_ * 2, plan_.longest_backoff_ms);
            continue;
        }
        const int64_t start = clock_();
        if (Round(stop)) {
            // Counted from the round's start: a period of 1000 ms after a round of 300 leaves 700,
            // and after one of 1200 leaves nothing. A lost line skips the pause and is opened
            // again at once.
            Pause(start + plan_.period_ms - clock_(), stop);
        }
    }
    // Orders still queued at the stop are carried out before the line closes, or failed if it is
    // down.
    ServeWrites();
    if (open_) {
        source_.Close();
        open_ = false;
        cache_.SetLineOpen(false);
    }
}

}  // namespace zorfr::gateway
