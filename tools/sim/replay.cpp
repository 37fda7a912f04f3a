#include "tools/sim/replay.h"

namespace zorfr::sim {
namespace {

// Sooner than any retry: a driver's reply timeout is whole ticks of 10 ms.
constexpr int64_t ECHO_US = 10000;

using capture::Direction;

}  // namespace

Result<Replay> Replay::FromCapture(const capture::Capture& capture, bool loop) {
    Replay replay;
    replay.loop_ = loop;
    Framer framer;
    int64_t command_us = 0;
    // The framer wants a steady clock; the capture's own times stand in for it.
    const auto at = [](int64_t us) { return Framer::Clock::time_point(std::chrono::microseconds(us)); };
    std::string reply;  // the panels' bytes of the packet so far
    const auto add_reply = [&](int64_t time_us) {
        if (!reply.empty() && !replay.exchanges_.empty()) {
            replay.exchanges_.back().pieces.push_back({std::chrono::microseconds(time_us - command_us), reply});
        }
        reply.clear();
    };
    for (const capture::Packet& packet : capture.packets) {
        for (const char c : packet.bytes) {
            // On a merged capture only a command begins with '#', and the rest of one begun is the host's too.
            const bool from_host = packet.direction == Direction::BOTH
                                       ? c == '#' || framer.Deadline().has_value()
                                       : packet.direction == Direction::HOST_TO_PANEL;
            if (!from_host) {
                reply += c;
                continue;
            }
            add_reply(packet.time_us);
            const std::optional<FramerEvent> event = framer.Feed(c, at(packet.time_us));
            if (!event || !std::holds_alternative<Frame>(*event)) {
                continue;
            }
            const std::string& command = std::get<Frame>(*event).bytes;
            // On a merged capture a command's echo is the same command again at once, before any reply.
            if (packet.direction == Direction::BOTH && !replay.exchanges_.empty() &&
                replay.exchanges_.back().command == command && replay.exchanges_.back().pieces.empty() &&
                packet.time_us - command_us < ECHO_US) {
                replay.exchanges_.back().pieces.push_back(
                    {std::chrono::microseconds(packet.time_us - command_us), command});
                continue;
            }
            replay.exchanges_.push_back({command, {}});
            command_us = packet.time_us;
        }
        add_reply(packet.time_us);
    }
    if (replay.exchanges_.empty()) {
        return Failure{"--replay: the recording holds no command"};
    }
    return replay;
}

Replay::Answer Replay::OnFrame(const Frame& frame) {
    if (next_ >= exchanges_.size() && loop_) {
        next_ = 0;
    }
    if (next_ >= exchanges_.size()) {
        return {std::nullopt, "not answered: the recording has ended"};
    }
    const RecordedExchange& exchange = exchanges_[next_];
    if (exchange.command != frame.bytes) {
        return {std::nullopt, "not answered: the recording has " + Escape(exchange.command) + " next (exchange " +
                                  std::to_string(next_ + 1) + " of " + std::to_string(exchanges_.size()) + ")"};
    }
    ++next_;
    Outgoing reply;
    for (const Chunk& piece : exchange.pieces) {
        reply.bytes += piece.bytes;
    }
    reply.recorded = exchange.pieces;
    return {reply, "replayed exchange " + std::to_string(next_) + " of " + std::to_string(exchanges_.size())};
}

}  // namespace zorfr::sim
