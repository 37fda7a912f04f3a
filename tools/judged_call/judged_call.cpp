#include "tools/judged_call/judged_call.h"

namespace zorfr::watch {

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
    if (!watch.busy_start() || first.interrupted()) {
        return first;
    }
    watch.WaitForQuietStart();
    Judged again;
    if (stopped && stopped()) {
        again.stopped = true;
    } else {
        again = JudgeCall(watch, label, next, call);
    }
    if (first.how) {
        again.first_tries.push_back(*first.how);
    }
    return again;
}

}  // namespace zorfr::watch
