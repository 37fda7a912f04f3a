#include "tools/judge/ledger.h"

#include <algorithm>
#include <map>

namespace zorfr::judge {
namespace {

using trace::Attempt;
using trace::RequestTrace;

void AddDebts(Analysis& a, const RequestTrace& request) {
    for (const Attempt& attempt : request.attempts) {
        if (a.shape && attempt.sent && attempt.send_ok) {
            a.debts.push_back({request.label, a.shape->panel, attempt.number, attempt.sent_ms,
                               attempt.ReplyEndMs(), *a.shape, true,
                               attempt.End() != trace::ReadEnd::COMPLETE});
        }
    }
}

void AddShapes(Analysis& a) {
    if (a.shape) {
        a.shapes.push_back(*a.shape);
    }
    for (std::size_t d = 0; d < a.carried; ++d) {
        const ReplyShape& shape = a.debts[d].shape;
        if (std::none_of(a.shapes.begin(), a.shapes.end(),
                         [&](const ReplyShape& s) { return SameShape(s, shape); })) {
            a.shapes.push_back(shape);
        }
    }
}

// A reply that a purge threw away, that came after the request, or that began in one attempt's read and
// ended in another's: it came after an attempt had given up on it.
bool CameLate(const Analysis& a, const Token& token) {
    const Piece& first = a.stream.PieceOf(token.begin);
    const Piece& last = a.stream.PieceOf(token.end - 1);
    return first.stage != Stage::REPLY || last.stage != Stage::REPLY || first.attempt != last.attempt;
}

// When the command's horizon begins: when it was sent, or when its panel's reply before came, whichever is
// later, since a panel answers one command at a time.
double HorizonFrom(const Debt& debt, const std::map<std::string, double>& answered_at) {
    const auto found = answered_at.find(debt.panel);
    return found != answered_at.end() ? std::max(debt.sent_ms, found->second) : debt.sent_ms;
}

// Whether the reply could answer the command: sent before it came, within the horizon, and a reply of its
// shape (a screen's heading included).
bool Answers(const Analysis& a, const Debt& debt, const Token& token,
             const std::map<std::string, double>& answered_at) {
    const double arrival = ArrivalOf(a, token);
    return debt.sent_ms < arrival && arrival - HorizonFrom(debt, answered_at) <= a.horizon_ms &&
           WellFormed(debt.shape, TokenBytes(a, token));
}

// Replies pay what is owed in the order it was asked for: the line delivers them in that order. The first
// `lost` commands of this request are taken as never answered. An absent panel's commands are paid only
// by replies that no other command can take.
void Attribute(Analysis& a, std::size_t lost) {
    a.paid.assign(a.tokens.size(), std::nullopt);
    a.answered_at.clear();
    std::vector<bool> taken(a.debts.size(), false);
    for (std::size_t d = a.carried; d < a.carried + lost && d < a.debts.size(); ++d) {
        taken[d] = true;
    }
    for (const bool absent : {false, true}) {
        for (std::size_t t = 0; t < a.tokens.size(); ++t) {
            if (a.tokens[t].kind != TokenKind::REPLY || a.paid[t]) {
                continue;
            }
            for (std::size_t d = 0; d < a.debts.size(); ++d) {
                if (!taken[d] && a.debts[d].absent == absent &&
                    Answers(a, a.debts[d], a.tokens[t], a.answered_at)) {
                    taken[d] = true;
                    a.paid[t] = d;
                    a.answered_at[a.debts[d].panel] = ArrivalOf(a, a.tokens[t]);
                    break;
                }
            }
        }
    }
}

std::size_t UnpaidOwn(const Analysis& a) {
    std::size_t unpaid = a.debts.size() - a.carried;
    for (const std::optional<std::size_t>& d : a.paid) {
        unpaid -= d && *d >= a.carried ? 1 : 0;
    }
    return unpaid;
}

bool LateEvidence(const Analysis& a) {
    for (const Token& token : a.tokens) {
        if (token.kind == TokenKind::REPLY && CameLate(a, token)) {
            return true;
        }
    }
    return false;
}

bool PurgesFoundNothing(const Analysis& a) {
    return std::none_of(a.stream.pieces.begin(), a.stream.pieces.end(),
                        [](const Piece& p) { return p.stage == Stage::PURGE; });
}

// An attempt whose own reads brought bytes that are no well-formed reply got an answer, however mangled
// (junk, a misread, a reply cut short): that answer has come, nothing more is owed for it. Only on a line
// that was quiet before: with bytes coming unasked, what the read took may be theirs.
bool AnsweredMangled(const Analysis& a, std::size_t d) {
    const Debt& debt = a.debts[d];
    if (!debt.own || !PurgesFoundNothing(a)) {
        return false;
    }
    const std::size_t begin = a.stream.RepliesBegin(debt.attempt);
    const std::size_t end = a.stream.RepliesEnd(debt.attempt);
    for (std::size_t at = begin; at < end; ++at) {
        const std::size_t t = TokenIndexAt(a, at);
        if (t >= a.tokens.size() || a.tokens[t].kind != TokenKind::REPLY) {
            return true;
        }
    }
    return false;
}

// Whether every reply paid to this request's own commands came as soon after its command as the line's
// panels answer (or how soon they do is not known).
bool SoonAfterOwn(const Analysis& a) {
    if (!a.answers_within_ms) {
        return true;
    }
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        if (a.paid[t] && *a.paid[t] >= a.carried &&
            ArrivalOf(a, a.tokens[t]) - a.debts[*a.paid[t]].sent_ms > *a.answers_within_ms) {
            return false;
        }
    }
    return true;
}

// Whether every reply paid to this request's own commands came as soon after its command as a panel can
// answer at all: then it was no earlier command's.
bool QuickAfterOwn(const Analysis& a) {
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        if (a.paid[t] && *a.paid[t] >= a.carried &&
            ArrivalOf(a, a.tokens[t]) - a.debts[*a.paid[t]].sent_ms > a.quickest_ms) {
            return false;
        }
    }
    return true;
}

// When fewer replies came than commands went out and none came late, the replies are taken for the last
// commands' own and the first ones for lost: a reply soon after a command is its. One that came later after
// its command than the line's panels answer is an earlier attempt's, late: the bytes' times tell. Either
// way the unanswered ones stay owed: their replies may still come.
void AttributeReplies(Analysis& a) {
    Attribute(a, 0);
    const std::size_t unpaid = UnpaidOwn(a);
    if (unpaid > 0 && !LateEvidence(a)) {
        Attribute(a, unpaid);
        if (!SoonAfterOwn(a)) {
            Attribute(a, 0);
        }
        a.ambiguous = !a.answers_within_ms && UnpaidOwn(a) == unpaid && !QuickAfterOwn(a);
    }
    a.settled.assign(a.debts.size(), false);
    for (const std::optional<std::size_t>& d : a.paid) {
        if (d) {
            a.settled[*d] = true;
        }
    }
    for (std::size_t d = 0; d < a.debts.size(); ++d) {
        a.settled[d] = a.settled[d] || AnsweredMangled(a, d);
        if (!a.settled[d]) {
            a.owed.push_back(d);
        }
    }
}

}  // namespace

double WireMs(const trace::LineSetup& setup, std::size_t chars) {
    if (setup.baud == 0) {
        return 0;
    }
    const double stop = setup.stop_bits == 0 ? 1 : setup.stop_bits == 1 ? 1.5 : 2;
    const double bits = 1 + setup.data_bits + (setup.parity != 0 ? 1 : 0) + stop;
    return static_cast<double>(chars) * bits * 1000.0 / setup.baud;
}

bool SameShape(const ReplyShape& a, const ReplyShape& b) {
    return a.kind == b.kind && a.page == b.page && (a.kind != ReplyKind::START_STOP || a.panel == b.panel);
}

std::optional<ReplyShape> RequestShape(const RequestTrace& request) {
    for (const Attempt& attempt : request.attempts) {
        if (attempt.sent) {
            return ShapeOf(attempt.command);
        }
    }
    return std::nullopt;
}

double ArrivalOf(const Analysis& a, const Token& token) {
    return a.stream.PieceOf(token.end - 1).at_ms;
}

std::string_view TokenBytes(const Analysis& a, const Token& token) {
    return std::string_view(a.stream.bytes).substr(token.begin, token.end - token.begin);
}

Analysis Analyse(const RequestTrace& request, const std::vector<Debt>& owed, double horizon_ms,
                 std::optional<double> answers_within_ms) {
    Analysis a;
    a.horizon_ms = horizon_ms;
    a.answers_within_ms = answers_within_ms;
    const std::optional<ReplyShape> shape = RequestShape(request);
    const std::size_t command = request.attempts.empty() ? 0 : request.attempts.front().command.size();
    a.quickest_ms = WireMs(request.setup, command + (shape ? shape->length : 0)) + ANSWER_SLACK_MS;
    a.shape = RequestShape(request);
    a.debts = owed;
    a.carried = owed.size();
    AddDebts(a, request);
    AddShapes(a);
    a.stream = StreamOf(request);
    a.tokens = Tokenize(a.stream.bytes, a.shapes, a.stream.Cuts(request));
    AttributeReplies(a);
    return a;
}

std::size_t TokenIndexAt(const Analysis& a, std::size_t index) {
    std::size_t t = 0;
    while (t < a.tokens.size() && a.tokens[t].end <= index) {
        ++t;
    }
    return t;
}

// The first late reply's: the replies to the retries after it wait behind it at a panel that answers one
// command at a time, so they come later still and would overstate how late the panel answers.
std::optional<double> Lateness(const Analysis& a) {
    std::optional<double> late;
    std::size_t first = a.debts.size();
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        if (!a.paid[t] || *a.paid[t] < a.carried || *a.paid[t] >= first) {
            continue;
        }
        const Debt& d = a.debts[*a.paid[t]];
        const double arrival = ArrivalOf(a, a.tokens[t]);
        if (arrival > d.gave_up_ms && d.timed_out) {
            late = arrival - d.sent_ms;
            first = *a.paid[t];
        }
    }
    return late;
}

// Each reply from when its panel could begin it: its command, or the panel's reply before, whichever came
// later. A panel that answers one command at a time sends the replies behind a late one later still, by
// its lateness each, not by theirs added up.
std::optional<double> LongestLate(const Analysis& a) {
    std::optional<double> longest;
    std::map<std::string, double> before;  // per panel, when its reply before came
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        if (!a.paid[t]) {
            continue;
        }
        const Debt& d = a.debts[*a.paid[t]];
        const double arrival = ArrivalOf(a, a.tokens[t]);
        const auto found = before.find(d.panel);
        const double from = found != before.end() ? std::max(d.sent_ms, found->second) : d.sent_ms;
        if (arrival > d.gave_up_ms && d.timed_out && arrival - from > longest.value_or(0)) {
            longest = arrival - from;
        }
        before[d.panel] = arrival;
    }
    return longest;
}

double HorizonFrom(const Analysis& a, const Debt& debt) {
    return HorizonFrom(debt, a.answered_at);
}

std::vector<std::size_t> CouldPay(const Analysis& a, const Token& token) {
    std::vector<std::size_t> debts;
    for (std::size_t d = 0; d < a.debts.size(); ++d) {
        if (token.kind == TokenKind::REPLY && Answers(a, a.debts[d], token, a.answered_at)) {
            debts.push_back(d);
        }
    }
    return debts;
}

std::optional<std::size_t> RivalReply(const Analysis& a) {
    if (!a.shape) {
        return std::nullopt;
    }
    const double first_sent = a.debts.size() > a.carried ? a.debts[a.carried].sent_ms : 0;
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        const Token& token = a.tokens[t];
        const bool unowned = !a.paid[t] || a.debts[*a.paid[t]].absent;
        if (token.kind == TokenKind::REPLY && unowned && ArrivalOf(a, token) > first_sent &&
            WellFormed(*a.shape, TokenBytes(a, token))) {
            return t;
        }
    }
    return std::nullopt;
}

}  // namespace zorfr::judge
