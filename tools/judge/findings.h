// The findings of a judgement, each in words and with what to check.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tools/judge/judge.h"
#include "tools/judge/ledger.h"

namespace zorfr::judge {

Finding Make(Problem problem, std::string what);  // with the problem's advice
std::string Bytes(std::size_t n);                 // "1 byte", "3 bytes"

// The bytes the driver took, where they stand in the stream, and what they are there.
struct Taken {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::optional<std::size_t> token;  // the well-formed reply they are exactly
    std::optional<std::size_t> debt;   // the command that reply answered
};

Taken TakenReply(const Analysis& a, const trace::Attempt& accepted);
// None when the driver took this request's own well-formed reply.
std::optional<Finding> JudgeTaken(const Analysis& a, const Taken& taken, const trace::Attempt& accepted);

std::optional<Finding> LateFinding(const Judgement& j);
// A reply that came in pieces, each within the reply timeout, and whole only after it.
std::optional<Finding> PiecesFinding(const Judgement& j, const trace::RequestTrace& request);
// What the request's purges threw away.
std::string PurgedBytes(const Analysis& a);
std::optional<Finding> LineErrorFinding(const trace::RequestTrace& request);
// Bytes that are no reply to anything asked: junk in a purge or after the request, replies nobody owed.
std::optional<Finding> UnaskedFinding(const Analysis& a);
// Why a request got no reply the driver could take, the likeliest cause first. `panel_late_ms`: how late
// the panel's replies came earlier in the run, if they did: its silence now is most likely that again.
Finding FailureReason(const Judgement& j, const Analysis& a, std::optional<double> panel_late_ms = {});
std::optional<Finding> NotUnderstood(const DriverOutcome& outcome);

}  // namespace zorfr::judge
