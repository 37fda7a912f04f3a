/*
 * Serves the panel line from the thread that calls Run. Each turn writes the reply bytes that have
 * come due, offers noise, then reads and feeds what arrived to the framer. A framed command goes
 * to the simulator, and its reply is queued on the wire, from which a later turn sends it. The
 * mutex is shared with other users of the simulator and held only around calls to it, so port
 * calls and tracing happen outside the lock.
 */
#include "tools/sim/line_loop.h"

#include <algorithm>
#include <array>
#include <thread>

namespace zorfr::sim {
namespace {

// How long a read may wait when nothing is scheduled: bounds the reaction to a stop request.
constexpr std::chrono::milliseconds IDLE_WAIT{50};
// Closer than this to a scheduled byte, sleep instead of reading: reads wait in whole milliseconds.
constexpr std::chrono::milliseconds FINE_WAIT{1};

}  // namespace

LineLoop::LineLoop(Port& port, Simulator& simulator, std::mutex& simulator_mutex, Console& console,
                   const LineTiming& timing, const LineSettings& line)
    : port_(port),
      simulator_(simulator),
      simulator_mutex_(simulator_mutex),
      console_(console),
      panel_delay_(timing.panel_delay),
      wire_(timing, line) {}

Refusal LineLoop::Run(const std::function<bool()>& stop) {
    std::array<char, 512> buffer{};
    while (!stop()) {
        if (!SendDue(Clock::now())) {
            return "write failed: " + port_.Error();
        }
        SendNoise();
        // The time is taken anew because the write may have blocked; NextWake gives nothing
        // earlier than this, so the wait is not negative.
        const Clock::time_point now = Clock::now();
        const Clock::duration wait = NextWake(now) - now;
        if (wire_.Next() && wait < FINE_WAIT) {
            std::this_thread::sleep_until(now + wait);
            continue;
        }
        // The cast rounds towards zero: a byte due in 7.6 ms gives a 7 ms read, and the remainder
        // is left to the next turn.
        const std::optional<std::size_t> got =
            port_.Read(buffer, std::chrono::duration_cast<std::chrono::milliseconds>(wait));
        if (!got) {
            return "read failed: " + port_.Error();
        }
        const Clock::time_point arrived = Clock::now();
        // One read may bring several commands; each is handled as soon as its last byte is fed, so
        // replies are queued in the order of arrival.
        for (std::size_t i = 0; i < *got; ++i) {
            if (const std::optional<FramerEvent> event = framer_.Feed(buffer[i], arrived)) {
                Handle(*event, arrived);
            }
        }
        if (const std::optional<FramerEvent> event = framer_.Expire(Clock::now())) {
            Handle(*event, Clock::now());
        }
    }
    return std::nullopt;
}

void LineLoop::Handle(const FramerEvent& event, Clock::time_point now) {
    if (const Discard* discard = std::get_if<Discard>(&event)) {
        {
            const std::lock_guard lock(simulator_mutex_);
            simulator_.OnDiscard();
        }
        console_.Trace("dropped " + Escape(discard->bytes) + " (" + std::string(discard->reason) + ")");
        return;
    }
    const Frame& frame = std::get<Frame>(event);
    console_.Trace("rx " + Escape(frame.bytes));
    Reaction reaction;
    {
        const std::lock_guard lock(simulator_mutex_);
        reaction = simulator_.OnFrame(frame);
    }
    if (!reaction.note.empty()) {
        console_.Trace(ZeroPadded(frame.panel, 2) + " " + reaction.note);
    }
    // A reply with neither bytes nor echo puts nothing on the line, so it is not queued.
    if (reaction.reply && !(reaction.reply->bytes.empty() && reaction.reply->echo.empty())) {
        Queue(frame.panel, reaction.what, *reaction.reply, now);
    }
}

void LineLoop::Queue(int panel, const std::string& what, const Outgoing& reply, Clock::time_point now) {
    Outgoing delayed = reply;
    const auto own = panel_delay_.find(panel);
    delayed.delay += own != panel_delay_.end() ? own->second : std::chrono::milliseconds(0);
    const std::vector<Collision> collisions = wire_.Add(panel, what, delayed, now);
    if (collisions.empty()) {
        return;
    }
    {
        const std::lock_guard lock(simulator_mutex_);
        for (std::size_t i = 0; i < collisions.size(); ++i) {
            simulator_.OnCollision();
        }
    }
    // Traced after the lock is released, so that output does not make the control thread wait for
    // the simulator.
    for (const Collision& collision : collisions) {
        console_.Trace(DescribeCollision(collision));
    }
}

// Noise is offered, not written: a babbling panel does not wait for anyone to listen.
void LineLoop::SendNoise() {
    std::vector<Noise> noise;
    {
        const std::lock_guard lock(simulator_mutex_);
        noise = simulator_.TakeNoise();
        // Copied under the same lock, so that NextWake needs none. A change made by another thread
        // is picked up on a later turn.
        next_noise_ = simulator_.NextNoise();
    }
    for (const Noise& part : noise) {
        port_.Offer(part.bytes);
        console_.Trace(ZeroPadded(part.panel, 2) + " babble " + Escape(part.bytes));
    }
}

// Everything due goes out in one write; the trace shows each reply once its last byte is out.
bool LineLoop::SendDue(Clock::time_point now) {
    const Wire::Due due = wire_.Take(now);
    if (!due.bytes.empty() && !port_.Write(due.bytes)) {
        return false;
    }
    for (const std::string& line : due.finished) {
        console_.Trace(line);
    }
    return true;
}

// Gives the earliest of the next reply byte, the framer's deadline and the next noise, but at most
// IDLE_WAIT ahead. With a byte due in 12 ms and a deadline in 30 ms it is 12 ms; with nothing
// pending, 50 ms.
LineLoop::Clock::time_point LineLoop::NextWake(Clock::time_point now) const {
    Clock::time_point wake = now + IDLE_WAIT;
    if (const std::optional<Clock::time_point> next = wire_.Next()) {
        wake = std::min(wake, *next);
    }
    if (const std::optional<Clock::time_point> deadline = framer_.Deadline()) {
        wake = std::min(wake, *deadline);
    }
    if (next_noise_) {
        wake = std::min(wake, *next_noise_);
    }
    return std::max(wake, now);
}

}  // namespace zorfr::sim
