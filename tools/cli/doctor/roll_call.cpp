/*
 * Asks each number in a range once and lists those where a panel may be, waiting one timeout for
 * each. A slower panel answers while a later number is being asked, so an answer that is not clean
 * also brings in the numbers shortly before it. The list thus holds candidates, and some may have
 * no panel. A last listening does the same for the end of the range.
 */
#include "tools/cli/doctor/roll_call.h"

#include <algorithm>
#include <string>

#include "tools/cli/doctor/checks.h"
#include "tools/common/values.h"
#include "tools/judge/reply_shape.h"

namespace zorfr::cli::doctor {
namespace {

// One reply, well-formed, in time, with nothing before or after it: the number's own (an echo of the
// command aside).
bool Clean(const AnswerAnalysis& a, uint32_t timeout_ms) {
    return a.answer == Answer::ANSWERED && a.junk_before == 0 && a.after == 0 && a.reply_ms <= timeout_ms;
}

// An echo alone does not count; garbled bytes do, through received.
bool HeardAnything(const AnswerAnalysis& a) {
    return a.received > 0 || a.junk_before > 0 || a.after > 0;
}

void Add(std::vector<int>& numbers, int panel) {
    if (std::find(numbers.begin(), numbers.end(), panel) == numbers.end()) {
        numbers.push_back(panel);
    }
}

}  // namespace

RollCall CallTheRoll(const RollCallSettings& s, const PortOpener& open, const RollCallProgress& progress) {
    RollCall roll;
    OpenResult opened = open(s.port);
    if (const OpenFailure* failure = std::get_if<OpenFailure>(&opened)) {
        roll.failure = *failure;
        return roll;
    }
    Port& port = *std::get<std::unique_ptr<Port>>(opened);
    port.TakeLineErrors();
    for (int panel = s.from; panel <= s.to; ++panel) {
        if (s.stop != nullptr && s.stop->load()) {
            roll.interrupted = true;
            break;
        }
        if (progress) {
            progress(panel, roll.asked, static_cast<int>(roll.heard.size()));
        }
        const std::string command = "#" + tools::PanelDigits(panel) + "I";
        const judge::ReplyShape shape = *judge::ShapeOf(command);
        const AnswerAnalysis answer = AnalyseAnswer(Ask(port, command, shape, s.timeout_ms, s.stop), shape);
        // A stop may have cut this exchange short, so its answer is dropped and not counted in
        // asked.
        if (s.stop != nullptr && s.stop->load()) {
            roll.interrupted = true;
            break;
        }
        ++roll.asked;
        if (!HeardAnything(answer)) {
            continue;
        }
        if (!Clean(answer, s.timeout_ms)) {
            // With from 1 and reach 3, panel 10 adds 7, 8 and 9, while panel 2 adds only 1.
            for (int before = std::max(s.from, panel - s.reach); before < panel; ++before) {
                Add(roll.heard, before);
            }
        }
        Add(roll.heard, panel);
    }
    // The last numbers' late replies come after the last command: listened for as long as the driver's
    // tries would wait.
    if (!roll.interrupted && roll.asked > 0) {
        const std::vector<Heard> late = Listen(port, static_cast<double>(s.reach) * s.timeout_ms, {}, s.stop);
        if (!late.empty()) {
            // With to 32 and reach 3 this adds 30, 31 and 32; the + 1 is there because the last
            // number is itself a candidate.
            for (int before = std::max(s.from, s.to - s.reach + 1); before <= s.to; ++before) {
                Add(roll.heard, before);
            }
        }
    }
    // Add appends, so an earlier number can stand behind a later one until now.
    std::sort(roll.heard.begin(), roll.heard.end());
    return roll;
}

}  // namespace zorfr::cli::doctor
