// Which reply answered which command. The line is a queue: a reply that comes after its attempt gave up
// is still on its way when the next command goes out, and lands in front of that command's reply unless a
// purge throws it away first. So a request's replies pay what was owed in the order it was asked for,
// replies still owed from earlier requests first, each by a command it could answer (its shape, and a
// screen's heading) within the late horizon of that command.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/judge/reply_shape.h"
#include "tools/judge/stream.h"
#include "tools/trace/request_trace.h"

namespace zorfr::judge {

// A command whose reply has not come, or not all of it.
struct Debt {
    std::string label;  // the request's
    std::string panel;  // the two digits of the panel it went to
    int attempt;
    double sent_ms;
    double gave_up_ms;  // when its attempt's reads ended
    ReplyShape shape;
    bool own;        // the request's being judged, not an earlier one's
    bool timed_out;  // its reads ended on the timeout, not on a full count: only then can a reply be late
    bool absent = false;  // its panel is taken to be absent: only a reply no other command owns pays it
};

// A request's line traffic read against what was owed: its replies, and which command each answered.
struct Analysis {
    std::optional<ReplyShape> shape;  // of this request's replies
    std::vector<Debt> debts;          // owed from earlier requests first, then this one's commands
    std::size_t carried = 0;          // how many of the debts came from earlier requests
    std::vector<ReplyShape> shapes;   // this request's first
    Stream stream;
    std::vector<Token> tokens;
    std::vector<std::optional<std::size_t>> paid;  // for each token, the debt its reply paid
    std::vector<bool> settled;                     // for each debt: paid, or accounted for by bytes it took
    std::vector<std::size_t> owed;                 // the debts still owed, as the line's order has it
    std::map<std::string, double> answered_at;     // per panel, when the latest reply paid to it came
    double horizon_ms = 0;
    std::optional<double> answers_within_ms;
    // The replies were taken for the retries' own and the first commands' for lost without the panel's
    // answer time to tell: they may as well have been the earlier attempts' replies, late.
    bool ambiguous = false;
    double quickest_ms = 0;  // the soonest any panel's reply can come after its command, with slack
};

// A panel's answer wavers by this much beyond its soonest, and comes this soon after its command's and its
// reply's time on the wire at the quickest.
constexpr double ANSWER_SLACK_MS = 20;
// The time `chars` characters take on the line at its settings; 0 when they are not known.
double WireMs(const trace::LineSetup& setup, std::size_t chars);

bool SameShape(const ReplyShape& a, const ReplyShape& b);
// The shape of the request's replies, from the first command it sent.
std::optional<ReplyShape> RequestShape(const trace::RequestTrace& request);
// `owed`: what earlier requests still wait for, oldest first. A reply later than `horizon_ms` after a
// command is no reply to it. `answers_within_ms`: how soon after its command the line has its panels
// answer, when that is known: a reply later than that after a retry's command is taken for the reply to an
// attempt before it, not for the retry's own.
Analysis Analyse(const trace::RequestTrace& request, const std::vector<Debt>& owed, double horizon_ms,
                 std::optional<double> answers_within_ms = std::nullopt);

double ArrivalOf(const Analysis& a, const Token& token);         // when the token's last byte came
std::size_t TokenIndexAt(const Analysis& a, std::size_t index);  // the token that holds byte `index`
std::string_view TokenBytes(const Analysis& a, const Token& token);
// How long the first reply that came after its attempt gave up took.
std::optional<double> Lateness(const Analysis& a);
// The longest any reply of the analysis took after its command (or after its panel's reply before, when
// that came later), when it came after that command gave up.
std::optional<double> LongestLate(const Analysis& a);
// When the debt's horizon begins: its command, or the panel's latest reply before, whichever came later (a
// panel answers one command at a time, so a reply behind another comes that much later).
double HorizonFrom(const Analysis& a, const Debt& debt);
// The debts the reply could pay, whichever the line's order gave it to: a reply names no panel.
std::vector<std::size_t> CouldPay(const Analysis& a, const Token& token);
// A well-formed reply that could answer this request's command, but which no command of it (or of an
// absent panel's) owns: it may be the one the driver took as much as the one it did not.
std::optional<std::size_t> RivalReply(const Analysis& a);

}  // namespace zorfr::judge
