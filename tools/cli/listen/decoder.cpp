/*
 * Rebuilds a host's requests from the timed bytes heard on a line and has each one judged as if
 * the tool had made it. Feed frames commands byte by byte and files a panel's bytes under the try
 * they followed. A command that is no retry closes the request before it, and Flush closes the one
 * still open. Closing turns the tries into a trace of purges, sends and reads, decodes what the
 * driver would have stored, and hands both to the judge. Chunks must come in time order: the judge
 * carries owed replies from request to request, and the retry gaps heard so far set the timeout.
 */
#include "tools/cli/listen/decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "panel/commands.h"
#include "panel/decode.h"
#include "tools/cli/report/gate_kinds.h"
#include "tools/judge/reply_shape.h"
#include "tools/judged_call/line_watch.h"

namespace zorfr::cli::listen {
namespace {

using judge::ReplyKind;
using judge::ReplyShape;

// What follows '#' and the panel's two digits in each command; 'n' is a digit.
constexpr std::array<std::string_view, 17> BODIES = {
    "I", "A", "PS", "PD", "PO", "PF", "TS", "TD", "TO", "TP", "DA1", "DA2", "DA3", "DA4", "DS", "Rnn", "Snn"};
// Which index each letter of a P or T command reads.
constexpr std::string_view PRESSURES = "SDOF";
// A letter's position plus one is its index: 'O' is 3 in both tables, but index 4 is 'F' for a
// pressure and 'P' here.
constexpr std::string_view TEMPERATURES = "SDOP";
// On a merged port the same command again this soon, with nothing between, is its echo: the driver's reply
// timeouts are whole ticks of 10 ms, and a try waits its timeout before the next.
constexpr double ECHO_MS = 10;
// Bytes heard in the same read as their command (a merged port) came after it: their read ends this much
// after the command, never at the same moment.
constexpr double AFTER_COMMAND_MS = 0.01;

// Takes a plain char as it comes, negative ones too, for which std::isdigit is undefined.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `bytes` (from its '#') can still grow into a command.
bool CommandPrefix(std::string_view bytes) {
    // Only the two places after '#' are checked here, and only as far as they have arrived, so "#"
    // and "#1" still pass.
    for (std::size_t i = 1; i < bytes.size() && i < 3; ++i) {
        if (!IsDigit(bytes[i])) {
            return false;
        }
    }
    if (bytes.size() <= 3) {
        return true;
    }
    // From here one pattern that agrees with the bytes so far is enough: "#05D" may still become
    // DA1 or DS, while "#05DX" fits nothing and is given up at once.
    const std::string_view body = bytes.substr(3);
    for (const std::string_view pattern : BODIES) {
        if (body.size() > pattern.size()) {
            continue;
        }
        bool fits = true;
        for (std::size_t i = 0; i < body.size() && fits; ++i) {
            fits = pattern[i] == 'n' ? IsDigit(body[i]) : pattern[i] == body[i];
        }
        if (fits) {
            return true;
        }
    }
    return false;
}

// Needs at least one value. With an even number it is the mean of the middle two: 100 and 120 give
// 110.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The gate's type and index a single read command gives, as the driver's addresses have them.
struct GateOf {
    // 0 means that the command gives no single gate; callers test this before they use the index.
    char type = 0;
    int index = 0;
};

// "PO" gives P3, "DA2" gives A2, and "A" gives I6, next to the I1 to I5 that "I" reads together.
// Anything else, such as "DS" or a start, gives type 0.
GateOf SingleGate(std::string_view body) {
    if (body == "A") {
        return {'I', 6};
    }
    if (body.size() == 2 && (body[0] == 'P' || body[0] == 'T')) {
        const std::string_view letters = body[0] == 'P' ? PRESSURES : TEMPERATURES;
        return {body[0], static_cast<int>(letters.find(body[1])) + 1};
    }
    if (body.size() == 3 && body.starts_with("DA")) {
        return {'A', body[2] - '0'};
    }
    return {};
}

std::string Words(char type, int index, int16_t value) {
    return CompactMeaning(KindOf(type, index), value);
}

// The set points the driver stores from a screen: those it converts (the buffer's bytes it changes).
constexpr std::size_t SETPOINTS = std::size(SETPOINT_FIELDS);

// Decodes the same reply into two buffers filled differently, to find which fields the decoder
// writes. A field it sets to 25 holds 25 in both and is kept; one it leaves alone holds 0 and -1
// and becomes none. So a decoded 0 or -1 still counts as stored.
std::vector<std::optional<int16_t>> SetpointValues(const std::string& reply) {
    std::array<int16_t, SETPOINTS> first{};
    std::array<int16_t, SETPOINTS> second{};
    first.fill(0);
    second.fill(-1);
    DecodeSetpointScreen(reply.data(), reply.size(), first.data());
    DecodeSetpointScreen(reply.data(), reply.size(), second.data());
    std::vector<std::optional<int16_t>> values;
    for (std::size_t k = 0; k < SETPOINTS; ++k) {
        values.push_back(first[k] == second[k] ? std::optional<int16_t>(first[k]) : std::nullopt);
    }
    return values;
}

// Each value the request gives, decoded from the reply as the driver does: none where it stores nothing.
std::vector<std::optional<int16_t>> DecodedValues(const std::string& command, const std::string& reply) {
    // Skips '#' and the panel's digits; the command must be a framed one, since substr throws on
    // fewer than three characters.
    const std::string_view body = std::string_view(command).substr(3);
    if (body == "DS") {
        return SetpointValues(reply);
    }
    std::vector<GateOf> gates;
    // The one reply to "I" carries five gates, so it is decoded five times, and the order here
    // fixes that value k belongs to I(k+1).
    if (body == "I") {
        for (int k = 1; k <= 5; ++k) {
            gates.push_back({'I', k});
        }
    } else {
        gates.push_back(SingleGate(body));
    }
    std::vector<std::optional<int16_t>> values;
    for (const GateOf& gate : gates) {
        int16_t value = 0;
        const bool ok =
            gate.type != 0 && DecodeSingleReply(gate.type, gate.index, reply.data(), reply.size(), &value);
        values.push_back(ok ? std::optional<int16_t>(value) : std::nullopt);
    }
    return values;
}

// The first complete try is the one the driver would have stopped at; null when no try got a whole
// reply.
const trace::Attempt* Accepted(const trace::RequestTrace& request) {
    for (const trace::Attempt& attempt : request.attempts) {
        if (attempt.End() == trace::ReadEnd::COMPLETE) {
            return &attempt;
        }
    }
    return nullptr;
}

std::string TakenReply(const trace::Attempt& attempt) {
    return attempt.Reply().substr(0, attempt.Expected());
}

// What the driver says about the request: done with the values it stored, refused (a start or stop not
// acknowledged), or failed (no whole reply in any try).
judge::DriverOutcome OutcomeOf(const trace::RequestTrace& request, const ReplyShape& shape) {
    // Without a complete try there is no reply to decode, so the list of stored values stays
    // empty.
    const trace::Attempt* accepted = Accepted(request);
    if (accepted == nullptr) {
        return {RESULT_FAILED, {}};
    }
    const std::string reply = TakenReply(*accepted);
    if (shape.kind == ReplyKind::START_STOP) {
        return {reply[0] == 'A' ? RESULT_OK : RESULT_REJECTED, {}};
    }
    judge::DriverOutcome outcome{RESULT_OK, {}};
    for (const std::optional<int16_t>& value : DecodedValues(request.attempts.front().command, reply)) {
        outcome.stored.push_back(value.has_value());
    }
    return outcome;
}

}  // namespace

// The name of the gate as reports show it: "#05PO" gives "P3", "#05R12" gives "start". The offset
// is capped at the command's size so that a short string gives an empty name instead of an
// exception; a body that matches nothing is returned as it is.
std::string GateOfCommand(const std::string& command) {
    const std::string_view body = std::string_view(command).substr(std::min<std::size_t>(3, command.size()));
    if (body == "I") {
        return "I1-5";
    }
    if (body == "DS") {
        return "S1";
    }
    if (!body.empty() && (body[0] == 'R' || body[0] == 'S') && body.size() == 3) {
        return body[0] == 'R' ? "start" : "stop";
    }
    const GateOf gate = SingleGate(body);
    return gate.type != 0 ? std::string(1, gate.type) + std::to_string(gate.index) : std::string(body);
}

// The reply's values in words, or "" when the command is unknown or the reply is too short. Bytes
// beyond the expected length are cut off before decoding.
std::string StoredValue(const std::string& command, const std::string& reply) {
    const std::optional<ReplyShape> shape = judge::ShapeOf(command);
    if (!shape || reply.size() < shape->length) {
        return "";
    }
    if (shape->kind == ReplyKind::START_STOP) {
        return reply[0] == 'A' ? "acknowledged" : "not acknowledged";
    }
    const std::string_view body = std::string_view(command).substr(3);
    const std::vector<std::optional<int16_t>> values = DecodedValues(command, reply.substr(0, shape->length));
    std::string words;
    for (std::size_t k = 0; k < values.size(); ++k) {
        // A value that was not stored is left out, but k still counts it, so the values after it
        // keep their own gate.
        if (!values[k]) {
            continue;
        }
        std::string word;
        if (body == "I") {
            word = Words('I', static_cast<int>(k) + 1, *values[k]);
        } else if (body == "DS") {
            word = std::to_string(*values[k]);
        } else {
            const GateOf gate = SingleGate(body);
            word = Words(gate.type, gate.index, *values[k]);
        }
        words += (words.empty() ? "" : body == "DS" ? " " : ", ") + word;
    }
    return words;
}

Decoder::Decoder(DecoderSettings settings) : settings_(settings) {}

// The time between a try and its repeat shows how long the host waited. The median keeps one odd
// gap from moving it: 150, 160 and 900 give 160. None until a retry has been heard.
std::optional<double> Decoder::EvidentTimeoutMs() const {
    if (retry_gaps_.empty()) {
        return std::nullopt;
    }
    return Median(retry_gaps_);
}

// A timeout that was set wins over the one heard, and that over the assumed one. While none is
// set, the result can change with each retry heard, so later requests may be read with another
// timeout than earlier ones.
double Decoder::TimeoutMs() const {
    return settings_.timeout_ms.value_or(EvidentTimeoutMs().value_or(settings_.assumed_timeout_ms));
}

// Returns the requests that this chunk closed. A panel's chunk closes none, since more of its
// reply may follow; a host's chunk may close several.
std::vector<HostRequest> Decoder::Feed(const Chunk& chunk) {
    std::vector<HostRequest> done;
    if (chunk.side == Side::PANEL) {
        PanelBytes(chunk.bytes, chunk.at_ms);
        return done;
    }
    for (const char c : chunk.bytes) {
        HostByte(c, chunk.at_ms, chunk.side == Side::MERGED, done);
    }
    return done;
}

// On the host's pair a byte that makes no command is the host's junk; on a merged port it is a panel's.
void Decoder::HostByte(char c, double at_ms, bool merged, std::vector<HostRequest>& done) {
    // Rejected bytes keep the time of their first byte, and junk of the same moment is joined into
    // one entry.
    const auto not_a_command = [&](const std::string& bytes, double at) {
        if (bytes.empty()) {
            return;
        }
        if (merged) {
            PanelBytes(bytes, at);
        } else if (!host_junk_.empty() && host_junk_.back().at_ms == at) {
            host_junk_.back().bytes += bytes;
        } else {
            host_junk_.push_back({at, bytes});
        }
    };
    // '#' starts a new command wherever it comes, so a fragment cut off by it is given up first.
    // The command is timed from its '#', even when the rest arrives in later chunks.
    if (c == '#') {
        not_a_command(framing_, framing_ms_);
        framing_ = "#";
        framing_ms_ = at_ms;
        return;
    }
    if (framing_.empty()) {
        not_a_command(std::string(1, c), at_ms);
        return;
    }
    framing_ += c;
    // The byte that breaks the command goes out with the fragment before it, so no byte is lost or
    // reordered.
    if (!CommandPrefix(framing_)) {
        not_a_command(framing_, framing_ms_);
        framing_.clear();
        return;
    }
    // No body in BODIES is the start of another, so a recognised command is whole and need not
    // wait for further bytes.
    if (judge::ShapeOf(framing_)) {
        const std::string command = framing_;
        framing_.clear();
        // With the command sent at 100 ms, a copy at 104 ms is its echo and is filed as heard
        // bytes, while one at 250 ms is a retry or a new request. Once the echo is filed the try
        // is no longer empty, so a further copy is not taken for an echo.
        if (merged && current_ && current_->command == command && current_->heard.back().empty() &&
            framing_ms_ - current_->sent_ms.back() < ECHO_MS) {
            PanelBytes(command, at_ms);
            return;
        }
        OnCommand(command, framing_ms_, done);
    }
}

// Bytes of one read stay one piece, as the driver's read would have brought them.
void Decoder::PanelBytes(const std::string& bytes, double at_ms) {
    // Bytes belong to the latest try, even when they are the late reply to an earlier one; the
    // judge sorts that out. With no request open they wait in loose_ for the next.
    std::vector<Arrival>& heard = current_ ? current_->heard.back() : loose_;
    if (!heard.empty() && heard.back().at_ms == at_ms) {
        heard.back().bytes += bytes;
    } else {
        heard.push_back({at_ms, bytes});
    }
}

// Counts bytes only and does not look at what they say. For a reply of five bytes and a timeout of
// 1000 ms, three at 20 ms and two at 1200 ms are not whole, because the last two came after the
// read gave up.
bool Decoder::WholeReply(const Pending& pending, std::size_t index, double until_ms) const {
    const std::optional<ReplyShape> shape = judge::ShapeOf(pending.command);
    const double window_end = std::min(until_ms, pending.sent_ms[index] + TimeoutMs());
    std::size_t got = 0;
    for (const Arrival& arrival : pending.heard[index]) {
        got += arrival.at_ms <= window_end ? arrival.bytes.size() : 0;
    }
    return shape && got >= shape->length;
}

// The driver sends a command again only after a try without a whole reply, and at most its tries.
void Decoder::OnCommand(const std::string& command, double at_ms, std::vector<HostRequest>& done) {
    // The same command after a whole reply, or after the last allowed try, is a new request.
    // Taking it for a retry would merge two readings into one.
    if (current_ && current_->command == command &&
        current_->sent_ms.size() < static_cast<std::size_t>(EXCHANGE_ATTEMPTS) &&
        !WholeReply(*current_, current_->sent_ms.size() - 1, at_ms)) {
        // The gap has to be taken before the new time is added, or it would be zero.
        retry_gaps_.push_back(at_ms - current_->sent_ms.back());
        current_->sent_ms.push_back(at_ms);
        current_->heard.emplace_back();
        return;
    }
    std::vector<Arrival> before = std::move(loose_);
    // A moved-from vector may still hold something, so it is emptied before Judge, which fills it
    // only when bytes are left for the next request.
    loose_.clear();
    if (current_) {
        done.push_back(Judge(*current_, at_ms, false));
        before = std::move(loose_);
        loose_.clear();
    }
    current_ = Pending{command, {at_ms}, {{}}, std::move(before)};
}

// Ends the open request when no further command will close it. With none open it returns an empty
// list, so a second call does no harm.
std::vector<HostRequest> Decoder::Flush(double now_ms) {
    std::vector<HostRequest> done;
    if (current_) {
        done.push_back(Judge(*current_, now_ms, true));
        current_.reset();
    }
    return done;
}

// Replays the request as the driver would have seen it: each try purges what was waiting, sends,
// then reads up to the reply's length. What no try read is handed back in `rest`, for the caller
// to place.
trace::RequestTrace Decoder::TraceOf(const Pending& pending, double end_ms,
                                     std::vector<Arrival>& rest) const {
    const std::optional<ReplyShape> shape = judge::ShapeOf(pending.command);
    const auto length = static_cast<uint32_t>(shape ? shape->length : 0);
    const double timeout = TimeoutMs();
    trace::RequestTrace request;
    // Panel digits and gate together: "#05PO" is labelled "05P3".
    request.label = pending.command.substr(1, 2) + GateOfCommand(pending.command);
    request.start_ms = pending.sent_ms.front();
    std::vector<Arrival> carry = pending.before;
    for (std::size_t i = 0; i < pending.sent_ms.size(); ++i) {
        trace::Attempt attempt;
        attempt.number = static_cast<int>(i) + 1;
        const double sent = pending.sent_ms[i];
        attempt.purge.checked = true;
        attempt.purge.at_ms = sent;
        // What the try before left unread, or what came before the request for the first try, is
        // what this try's purge throws away.
        for (const Arrival& arrival : carry) {
            attempt.purge.waiting += static_cast<uint32_t>(arrival.bytes.size());
            attempt.purge.drains.push_back(
                {arrival.at_ms, arrival.at_ms, static_cast<uint32_t>(arrival.bytes.size()), arrival.bytes});
        }
        carry.clear();
        attempt.sent = attempt.send_ok = true;
        attempt.sent_ms = sent;
        attempt.command = pending.command;
        // A try that was repeated read until the next command went out; the last one reads until
        // its timeout, or until the request was closed if that came sooner.
        const double window_end =
            i + 1 < pending.sent_ms.size() ? pending.sent_ms[i + 1] : std::min(end_ms, sent + timeout);
        uint32_t got = 0;
        double read_from = sent;
        const auto timeout_ms = static_cast<uint32_t>(timeout);
        for (const Arrival& arrival : pending.heard[i]) {
            if (got >= length || arrival.at_ms > window_end) {
                carry.push_back(arrival);
                continue;
            }
            // If five bytes are expected and seven arrive together, five are read and two are
            // carried to the next purge.
            const std::size_t take = std::min<std::size_t>(length - got, arrival.bytes.size());
            // The ledger lets a reply pay only for a command sent strictly before it arrived, so
            // equal times would leave the reply without its command.
            const double arrived = std::max(arrival.at_ms, sent + AFTER_COMMAND_MS);
            attempt.reads.push_back(
                {read_from, arrived, length - got, arrival.bytes.substr(0, take), timeout_ms});
            got += static_cast<uint32_t>(take);
            read_from = arrived;
            if (take < arrival.bytes.size()) {
                carry.push_back({arrival.at_ms, arrival.bytes.substr(take)});
            }
        }
        // A last read without bytes records the wait up to the end of the window, so the try shows
        // as unfinished.
        if (got < length) {
            attempt.reads.push_back({read_from, window_end, length - got, "", timeout_ms});
        }
        request.attempts.push_back(std::move(attempt));
    }
    request.end_ms = request.attempts.back().ReplyEndMs();
    rest = std::move(carry);
    return request;
}

// Must be called once for each request and in the line's order, since it numbers them and the
// judge's count of owed replies moves on with each call.
HostRequest Decoder::Judge(const Pending& pending, double end_ms, bool last) {
    std::vector<Arrival> rest;
    trace::RequestTrace request = TraceOf(pending, end_ms, rest);
    // After a try without a clean reply a watching tool waits for a quiet line and reads what comes then
    // itself: those bytes are this request's, as its trace would have them, not the next one's purge.
    if (last || judge::ShouldSettle(request)) {
        for (const Arrival& arrival : rest) {
            request.after.push_back({arrival.at_ms, arrival.bytes, 0});
            request.end_ms = std::max(request.end_ms, arrival.at_ms);
        }
        request.waited = request.settled = true;
    } else {
        loose_ = std::move(rest);
    }
    // Cannot be empty: a command becomes pending only after ShapeOf has recognised it.
    const ReplyShape shape = *judge::ShapeOf(pending.command);
    judge_.set_horizon_floor_ms(
        settings_.horizon_ms.value_or(judged_call::DefaultHorizonMs(static_cast<int32_t>(TimeoutMs()))));
    const judge::DriverOutcome outcome = OutcomeOf(request, shape);
    HostRequest result;
    result.number = ++requests_;
    result.label = request.label;
    result.panel = pending.command.substr(1, 2);
    result.gate = GateOfCommand(pending.command);
    result.command = pending.command;
    result.judgement = judge_.Judge(request, outcome);
    for (const trace::Attempt& attempt : request.attempts) {
        Try t{attempt.sent_ms, attempt.Reply(), std::nullopt};
        if (attempt.End() == trace::ReadEnd::COMPLETE) {
            t.reply_ms = attempt.ReplyEndMs() - attempt.sent_ms;
        }
        result.tries.push_back(std::move(t));
    }
    // Reads from the trace, so it has to come before the trace is moved into the result below.
    if (const trace::Attempt* accepted = Accepted(request)) {
        result.value = StoredValue(pending.command, TakenReply(*accepted));
    }
    most_tries_ = std::max(most_tries_, static_cast<int>(request.attempts.size()));
    result.trace = std::move(request);
    return result;
}

}  // namespace zorfr::cli::listen
