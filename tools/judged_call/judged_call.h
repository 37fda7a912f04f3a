// One call into the driver, seen on the line and judged, the same in every tool: the watch around it, and a
// read made once more on a quiet line when what answered it may have been another command's reply with
// nothing on the line to tell (the run's first on a line that was not quiet; a panel taken as absent, or a
// reply far from its panel's time, where a late one may be about). A write is never made again: a command
// is sent once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "tools/judge/judge.h"
#include "tools/judged_call/line_watch.h"

namespace zorfr::judged_call {

// What the call gave: the driver's result and, for each value it gives, whether the driver stored one.
struct CallOutcome {
    int32_t result = RESULT_FAILED;
    std::vector<bool> stored;
};
// Makes the call through the session, keeping what it gave; made again when a read is.
using Call = std::function<CallOutcome()>;

struct Judged {
    CallOutcome outcome;
    std::optional<judge::Judgement> how;        // none when the line is not seen
    std::vector<judge::Judgement> first_tries;  // the read before it was made again, when it was
    bool stopped = false;                       // a stop came before the read could be made again

    bool interrupted() const { return how && how->verdict == judge::Verdict::INTERRUPTED; }
};

// The call, once, around `label` (the gate's text).
Judged JudgeCall(LineWatch& watch, std::string label, LineWatch::Next next, const Call& call);

// A read: made again, once, on a quiet line when the run's first found the line busy, or when its answer
// was suspect by circumstance alone (judge::Judgement::read_again), unless `stopped` says a stop has come
// meanwhile. The read made again is judged as any; the first is kept in first_tries.
Judged JudgeRead(LineWatch& watch, const std::string& label, LineWatch::Next next, const Call& call,
                 const std::function<bool()>& stopped = {});

}  // namespace zorfr::judged_call
