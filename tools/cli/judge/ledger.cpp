#include "tools/cli/judge/ledger.h"

#include <algorithm>

namespace zorfr::cli::judge {
namespace {

using trace::Attempt;
using trace::RequestTrace;

void AddDebts(Analysis& a, const RequestTrace& request) {
    for (const Attempt& attempt : request.attempts) {
        if (a.shape && attempt.sent && attempt.send_ok) {
            a.debts.push_back({request.label, attempt.number, attempt.sent_ms, attempt.ReplyEndMs(), *a.shape,
                               true, attempt.End() != trace::ReadEnd::COMPLETE});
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
    return first.source != Source::REPLY || last.source != Source::REPLY || first.attempt != last.attempt;
}

// Replies pay what is owed in the order it was asked for: the line delivers them in that order. The first
// `lost` commands of this request are taken as never answered.
void Attribute(Analysis& a, std::size_t lost) {
    a.paid.assign(a.tokens.size(), std::nullopt);
    std::vector<bool> settled(a.debts.size(), false);
    for (std::size_t d = a.carried; d < a.carried + lost && d < a.debts.size(); ++d) {
        settled[d] = true;
    }
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        const Token& token = a.tokens[t];
        if (token.kind != TokenKind::REPLY) {
            continue;
        }
        for (std::size_t d = 0; d < a.debts.size(); ++d) {
            if (!settled[d] && a.debts[d].sent_ms < ArrivalOf(a, token) &&
                SameShape(a.debts[d].shape, a.shapes[token.shape])) {
                settled[d] = true;
                a.paid[t] = d;
                break;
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

// When fewer replies came than commands went out and none came late, the replies are taken for the last
// commands' own and the first ones for lost. Either way the unanswered ones stay owed until the line is
// seen quiet: their replies may still come.
void AttributeReplies(Analysis& a) {
    Attribute(a, 0);
    for (std::size_t d = 0; d < a.debts.size(); ++d) {
        if (std::find(a.paid.begin(), a.paid.end(), std::optional<std::size_t>(d)) == a.paid.end()) {
            a.owed.push_back(d);
        }
    }
    const std::size_t unpaid = UnpaidOwn(a);
    if (unpaid > 0 && !LateEvidence(a)) {
        Attribute(a, unpaid);
    }
}

}  // namespace

bool SameShape(const ReplyShape& a, const ReplyShape& b) {
    return a.kind == b.kind && (a.kind != ReplyKind::START_STOP || a.panel == b.panel);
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

Analysis Analyse(const RequestTrace& request, const std::vector<Debt>& owed) {
    Analysis a;
    a.shape = RequestShape(request);
    a.debts = owed;
    a.carried = owed.size();
    AddDebts(a, request);
    AddShapes(a);
    a.stream = StreamOf(request);
    a.tokens = Tokenize(a.stream.bytes, a.shapes);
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

}  // namespace zorfr::cli::judge
