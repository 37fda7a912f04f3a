/*
 * Gathers input from the port in short timed reads and turns the bytes of one exchange into a
 * judgement. All listening runs through Listen; Ask and ListenUntilQuiet only supply the test that
 * ends it early. Each piece keeps its own arrival time, while the judging joins the pieces into
 * one string, so a reply split over several reads is seen whole and its time is then looked up by
 * byte position.
 */
#include "tools/cli/doctor/checks.h"

#include <algorithm>

#include "tools/judge/stream.h"

namespace zorfr::cli::doctor {
namespace {

constexpr uint32_t READ_SLICE_MS = 10;
// After a whole reply, a little longer for what may follow it.
constexpr double AFTER_REPLY_MS = 50;
constexpr std::size_t READ_MOST = 4096;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// When the byte at `index` of everything heard arrived.
double ArrivalOf(const std::vector<Heard>& heard, std::size_t index) {
    // Takes each piece's size off the index in turn: with pieces of 5 and 7 bytes, index 11
    // becomes 6 and falls in the second. An index past the end gets the last piece's time.
    for (const Heard& h : heard) {
        if (index < h.bytes.size()) {
            return h.at_ms;
        }
        index -= h.bytes.size();
    }
    return heard.empty() ? 0 : heard.back().at_ms;
}

}  // namespace

std::string Joined(const std::vector<Heard>& heard) {
    std::string bytes;
    for (const Heard& h : heard) {
        bytes += h.bytes;
    }
    return bytes;
}

std::vector<Heard> Listen(Port& port, double window_ms, const Enough& enough, const std::atomic<bool>* stop) {
    const double start = port.Now();
    std::vector<Heard> heard;
    while (port.Now() - start < window_ms && (stop == nullptr || !stop->load())) {
        std::string bytes = port.Read(READ_MOST, READ_SLICE_MS);
        if (!bytes.empty()) {
            heard.push_back({port.Now(), std::move(bytes)});
        }
        // Asked after empty reads too, or silence could never end the listening.
        if (enough && enough(heard, port.Now())) {
            break;
        }
    }
    return heard;
}

Exchange Ask(Port& port, const std::string& command, const judge::ReplyShape& shape, double window_ms,
             const std::atomic<bool>* stop) {
    // The clock is read before the write, so reply_ms includes the time the write takes.
    Exchange exchange{command, false, port.Now(), {}};
    exchange.written = port.Write(command);
    double whole_at = -1;
    exchange.heard = Listen(
        port, window_ms,
        [&](const std::vector<Heard>& heard, double now) {
            // Keeps the moment a whole reply was first seen. The window still rules: a reply seen
            // at 980 of 1000 ms leaves only 20 ms for what follows.
            if (whole_at < 0 && HasWholeReply(Joined(heard), shape)) {
                whole_at = now;
            }
            return whole_at >= 0 && now - whole_at >= AFTER_REPLY_MS;
        },
        stop);
    return exchange;
}

std::vector<Heard> ListenUntilQuiet(Port& port, double quiet_ms, double limit_ms,
                                    const std::atomic<bool>* stop) {
    const double start = port.Now();
    return Listen(
        port, limit_ms,
        [&](const std::vector<Heard>& heard, double now) {
            return now - (heard.empty() ? start : heard.back().at_ms) >= quiet_ms;
        },
        stop);
}

bool HasWholeReply(const std::string& bytes, const judge::ReplyShape& shape) {
    const std::vector<judge::Token> tokens = judge::Tokenize(bytes, {shape});
    return std::any_of(tokens.begin(), tokens.end(),
                       [](const judge::Token& t) { return t.kind == judge::TokenKind::REPLY; });
}

AnswerAnalysis AnalyseAnswer(const Exchange& exchange, const judge::ReplyShape& shape) {
    AnswerAnalysis a;
    const std::string all = Joined(exchange.heard);
    a.echo = !exchange.command.empty() && all.starts_with(exchange.command);
    const std::size_t skip = a.echo ? exchange.command.size() : 0;
    const std::string rest = all.substr(skip);
    // An echo with nothing behind it is still no answer.
    if (rest.empty()) {
        return a;
    }
    const std::vector<judge::Token> tokens = judge::Tokenize(rest, {shape});
    for (const judge::Token& t : tokens) {
        // The first reply, or start of one, decides; whatever comes behind it, even a second
        // reply, is counted in after.
        if (t.kind == judge::TokenKind::REPLY || t.kind == judge::TokenKind::PARTIAL) {
            a.junk_before = t.begin;
            a.received = t.end - t.begin;
            a.after = rest.size() - t.end;
            a.answer = t.kind == judge::TokenKind::REPLY ? Answer::ANSWERED : Answer::SHORT;
            // Token positions count from the end of the echo, so skip is added back: a 4-byte echo
            // and a 12-byte reply put the last byte at 4 + 12 - 1 = 15.
            a.reply_ms = ArrivalOf(exchange.heard, skip + t.end - 1) - exchange.sent_ms;
            return a;
        }
    }
    a.answer = Answer::GARBLED;
    a.received = rest.size();
    a.fit = judge::Classify(shape, std::string_view(rest).substr(0, shape.length));
    return a;
}

std::string CommandIn(const std::string& bytes) {
    // The search resumes one byte on, so "##05I" still yields "#05I".
    for (std::size_t at = bytes.find('#'); at != std::string::npos; at = bytes.find('#', at + 1)) {
        if (at + 3 < bytes.size() && IsDigit(bytes[at + 1]) && IsDigit(bytes[at + 2]) &&
            bytes[at + 3] >= 'A' && bytes[at + 3] <= 'Z') {
            return bytes.substr(at, 4);
        }
    }
    return "";
}

}  // namespace zorfr::cli::doctor
