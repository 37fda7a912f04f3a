/*
 * Gathers bytes in pending_ until they form a command or can no longer become one. Feed takes each
 * byte, Expire ends what has waited too long, and Deadline tells the caller when to call Expire if
 * no byte comes. An event, Frame or Discard, carries off all that was pending, so a byte belongs
 * to one event at most.
 */
#include "tools/sim/command_framer.h"

namespace zorfr::sim {

const std::array<CommandShape, 17> COMMAND_SHAPES = {{
    {"I", CommandKind::STATUS},
    {"A", CommandKind::VALUE, &PanelState::amps},
    {"PS", CommandKind::VALUE, &PanelState::p_suction},
    {"PD", CommandKind::VALUE, &PanelState::p_discharge},
    {"PO", CommandKind::VALUE, &PanelState::p_oil},
    {"PF", CommandKind::VALUE, &PanelState::p_filter},
    {"TS", CommandKind::SIGNED_VALUE, &PanelState::t_suction},
    {"TD", CommandKind::VALUE, &PanelState::t_discharge},
    {"TO", CommandKind::VALUE, &PanelState::t_oil},
    {"TP", CommandKind::VALUE, &PanelState::t_separator},
    {"DA1", CommandKind::ANNUNCIATOR, nullptr, 0},
    {"DA2", CommandKind::ANNUNCIATOR, nullptr, 1},
    {"DA3", CommandKind::ANNUNCIATOR, nullptr, 2},
    {"DA4", CommandKind::ANNUNCIATOR, nullptr, 3},
    {"DS", CommandKind::SET_POINTS},
    {"Rnn", CommandKind::START},
    {"Snn", CommandKind::STOP},
}};

namespace {

constexpr std::size_t PREFIX = 3;  // '#' and two panel digits
// Noise without a '#' or a pause is handed out at this size, so that pending_ cannot grow without
// end.
constexpr std::size_t MAX_JUNK = 64;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

enum class Match { NONE, PARTIAL, COMPLETE };

Match MatchShape(std::string_view pattern, std::string_view body) {
    if (body.size() > pattern.size()) {
        return Match::NONE;
    }
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Against "Rnn", "R0" is partial, "R07" complete and "R0x" none.
        if (pattern[i] == 'n' ? !IsDigit(body[i]) : pattern[i] != body[i]) {
            return Match::NONE;
        }
    }
    return body.size() == pattern.size() ? Match::COMPLETE : Match::PARTIAL;
}

}  // namespace

std::optional<FramerEvent> Framer::Feed(char byte, Clock::time_point now) {
    // At most one event per byte: after an expiry nothing is pending.
    std::optional<FramerEvent> event = Expire(now);
    // Set only after Expire, which needs the time of the byte before.
    last_byte_ = now;
    // A '#' starts a new command wherever it comes: in "#05P#05I" the "#05P" is given out as
    // interrupted.
    if (byte == '#') {
        if (!event) {
            event = TakePending(InFrame() ? "interrupted" : "junk");
        }
        pending_ = "#";
        return event;
    }
    if (InFrame()) {
        return FeedFrame(byte);
    }
    pending_ += byte;
    if (!event && pending_.size() >= MAX_JUNK) {
        event = TakePending("junk");
    }
    return event;
}

std::optional<FramerEvent> Framer::FeedFrame(char byte) {
    pending_ += byte;
    if (pending_.size() <= PREFIX) {
        // The byte that broke the frame goes with it: "#0x" is dropped whole.
        return IsDigit(byte) ? std::nullopt : TakePending("garbled");
    }
    const std::string_view body = std::string_view(pending_).substr(PREFIX);
    bool partial = false;
    for (const CommandShape& shape : COMMAND_SHAPES) {
        const Match match = MatchShape(shape.body, body);
        if (match == Match::COMPLETE) {
            // The copy of the bytes is made before the clear; the shape points into the constant
            // table, so it outlives the framer.
            Frame frame{pending_, (pending_[1] - '0') * 10 + (pending_[2] - '0'), &shape};
            pending_.clear();
            return frame;
        }
        partial = partial || match == Match::PARTIAL;
    }
    // When no shape fits any more the bytes go at once, without waiting for GAP.
    return partial ? std::nullopt : TakePending("garbled");
}

std::optional<FramerEvent> Framer::Expire(Clock::time_point now) {
    // A quiet time of exactly GAP counts as expired, so a caller that wakes at Deadline gets its
    // event.
    if (pending_.empty() || now - last_byte_ < GAP) {
        return std::nullopt;
    }
    return TakePending(InFrame() ? "cut off" : "junk");
}

std::optional<Framer::Clock::time_point> Framer::Deadline() const {
    if (pending_.empty()) {
        return std::nullopt;
    }
    return last_byte_ + GAP;
}

std::optional<FramerEvent> Framer::TakePending(std::string_view reason) {
    if (pending_.empty()) {
        return std::nullopt;
    }
    // The reason is kept as a view, so callers must pass text that lasts, such as their literals.
    Discard discard{pending_, reason};
    pending_.clear();
    return discard;
}

}  // namespace zorfr::sim
