#include "tools/judged_call/judged_call.h"

namespace zorfr::judged_call {

Judged JudgeCall(LineWatch& watch, std::string label, LineWatch::Next next, const Call& call) {
    watch.Begin(std::move(label));
    Judged judged;
    judged.outcome = call();
    judged.how = watch.End(judged.outcome.result, judged.outcome.stored, next);
    return judged;
}

Judged JudgeRead(LineWatch& watch, const std::string& label, LineWatch::Next next, const Call& call,
                 const std::function<bool()>& stopped) {
    Judged first = JudgeCall(watch, label, next, call);
    const bool busy = watch.busy_start();
    const bool doubted = first.how && first.how->read_again;
    if ((!busy && !doubted) || first.interrupted()) {
        return first;
    }
    // What the first try's trace showed of the reading before still holds; what the read made again shows
    // of the first try, thrown away, tells nothing.
    std::optional<judge::Finding> revision = watch.TakeRevision();
    if (busy) {
        watch.WaitForQuietStart();
    } else {
        watch.WaitToReadAgain();
    }
    Judged again;
    if (stopped && stopped()) {
        again.stopped = true;
    } else {
        again = JudgeCall(watch, label, next, call);
    }
    watch.SetRevision(std::move(revision));
    if (first.how) {
        again.first_tries.push_back(*first.how);
    }
    return again;
}

}  // namespace zorfr::judged_call
