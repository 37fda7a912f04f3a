/*
 * Examines a serial line from the port upwards and gathers a finding for each step it reaches.
 * RunDoctor opens the port, listens before it sends, then asks the panel for its status in rounds;
 * the step functions judge the collected rounds afterwards without touching the port. Bytes heard
 * before the first command cannot be answers to it, so they mark the line as busy, and that mark
 * goes into the advice on a failed answer. Line error flags from the listening and the rounds are
 * ORed into one value that is judged last.
 */
#include "tools/cli/doctor/doctor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/cli/doctor/checks.h"
#include "tools/common/settings.h"
#include "tools/common/values.h"
#include "tools/judge/reply_shape.h"
#include "tools/trace/line_event.h"
#include "tools/common/printable.h"
#include "tools/trace/trace_format.h"

namespace zorfr::cli::doctor {
namespace {

// A reply is awaited this long, and at least the late horizon: late ones are seen, and measured against the
// timeout.
constexpr double LATE_WINDOW_FACTOR = 3;
// The line quiet this long (at most a reply timeout) before the next command.
constexpr double BETWEEN_QUIET_MS = 250;
// Silence through the whole late window this many times from the start is an answer in itself: more
// tries only take longer.
constexpr int SILENT_ENOUGH = 2;
// More unasked bytes than this in the quiet time is a device talking, not noise.
constexpr std::size_t NOISE_MOST = 8;

std::string Bytes(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

using tools::Ms;
using tools::PanelDigits;
using tools::RaiseTimeoutTo;

std::string Setup(const PortSettings& p) {
    return trace::SetupText({p.baud, p.data_bits, p.parity, p.stop_bits});
}

DoctorFinding Ok(Step step, std::string what) {
    return {step, false, std::move(what), ""};
}

DoctorFinding Problem(Step step, std::string what, std::string todo) {
    return {step, true, std::move(what), std::move(todo)};
}

// Bytes nobody asked for: another master's commands, a talking device, or a little noise.
DoctorFinding QuietFinding(const std::vector<Heard>& heard, double listened_ms) {
    const std::string bytes = Joined(heard);
    if (bytes.empty()) {
        return Ok(Step::QUIET_LINE, "nothing arrived unasked in " + Ms(listened_ms));
    }
    const std::string sample = " (\"" + tools::Printable(bytes.substr(0, 16)) + "\")";
    // Commands are looked for before the amount is weighed: a single 4-byte command is below
    // NOISE_MOST and would otherwise pass for noise.
    if (const std::string command = CommandIn(bytes); !command.empty()) {
        return Problem(
            Step::QUIET_LINE, "another master is on the line: commands for panels went by" + sample,
            "only one master may talk on the line: stop the other program or device, or disconnect it");
    }
    if (bytes.size() > NOISE_MOST) {
        // 30 bytes in 500 ms make 60 bytes/s. The floor of 1 ms keeps a listening that was stopped
        // at once from dividing by zero.
        const double rate = static_cast<double>(bytes.size()) * 1000.0 / std::max(listened_ms, 1.0);
        return Problem(Step::QUIET_LINE,
                       "bytes arrive unasked: " + std::to_string(bytes.size()) + " in " + Ms(listened_ms) +
                           ", " + std::to_string(std::lround(rate)) + " bytes/s" + sample,
                       "a device on the line sends without being asked: find it and disconnect it, or check "
                       "the baud rate");
    }
    return Problem(Step::QUIET_LINE, Bytes(bytes.size()) + " arrived unasked" + sample,
                   "noise on the line: check the wiring, its shield and the line's termination");
}

struct Rounds {
    std::vector<AnswerAnalysis> answers;
    uint32_t line_errors = 0;
    std::size_t stray = 0;  // bytes that came while the line settled between rounds
};

Rounds AskRounds(Port& port, const DoctorSettings& s, const judge::ReplyShape& shape,
                 const std::string& command) {
    Rounds rounds;
    // With the default horizon, a timeout of 1000 ms gives max(3000, 2000) = 3000 ms, and one of
    // 500 ms gives max(1500, 2000) = 2000 ms.
    const double window = std::max<double>(LATE_WINDOW_FACTOR * s.timeout_ms, s.horizon_ms);
    const double quiet = std::min<double>(s.timeout_ms, BETWEEN_QUIET_MS);
    int silent = 0;
    for (int r = 0; r < s.rounds && (s.stop == nullptr || !s.stop->load()); ++r) {
        if (s.on_progress) {
            s.on_progress("asking panel " + PanelDigits(s.panel) +
                          " for its status: " + std::to_string(r + 1) + " of " + std::to_string(s.rounds) +
                          " (up to " + Ms(window) + " each)");
        }
        const Exchange exchange = Ask(port, command, shape, window, s.stop);
        rounds.answers.push_back(AnalyseAnswer(exchange, shape));
        // Without this pause a late reply, or its tail, could be heard as the answer to the next
        // command. A line that does not fall quiet is left after one window.
        rounds.stray += Joined(ListenUntilQuiet(port, quiet, window, s.stop)).size();
        rounds.line_errors |= port.TakeLineErrors();
        // An echo counts as heard, so a line that only echoes is still asked all its rounds.
        silent += exchange.heard.empty() ? 1 : 0;
        // silent == r + 1 holds only while every round so far was silent; a single byte heard in
        // the first round rules out the early end, whatever comes later.
        if (silent == r + 1 && silent == SILENT_ENOUGH) {
            break;
        }
    }
    return rounds;
}

DoctorFinding EchoFinding(const Rounds& rounds) {
    const auto echoes = std::count_if(rounds.answers.begin(), rounds.answers.end(),
                                      [](const AnswerAnalysis& a) { return a.echo; });
    if (echoes == 0) {
        return Ok(Step::ECHO, "the command does not come back");
    }
    const std::string times =
        static_cast<std::size_t>(echoes) == rounds.answers.size()
            ? ""
            : " (" + std::to_string(echoes) + " of " + std::to_string(rounds.answers.size()) + " times)";
    return Problem(Step::ECHO, "the command's own bytes come back before the reply (echo)" + times,
                   "a 2-wire converter with echo on: set the converter to 4-wire mode, or turn its echo off");
}

std::string ByteWords(const judge::FitResult& fit) {
    // char may be signed, and then a high byte would be negative and never reach 0x80.
    const auto value = static_cast<unsigned char>(fit.byte);
    return "'" + tools::Printable(std::string(1, fit.byte)) + "' at byte " + std::to_string(fit.at + 1) +
           (value >= 0x80 ? " (high bit set)" : "");
}

const char* const SETTINGS_TODO =
    "the usual sign of a wrong baud rate or parity: set -b and -P to the panel's settings";

// The first thing wrong with an answer, or none.
std::optional<DoctorFinding> AnswerProblem(const AnswerAnalysis& a, const DoctorSettings& s,
                                           const std::string& panel) {
    // The tests here and their order match those in KindOf. AnswerFinding dereferences this result
    // for an answer that KindOf did not call clean, so a fault known only to KindOf would
    // dereference an empty optional.
    switch (a.answer) {
        case Answer::NONE:
            return Problem(
                Step::ANSWER, "no answer from panel " + panel,
                "check the wiring (the PC's transmit pair to the panel's receive pair, and back), that "
                "the panel's address is " +
                    panel + ", and the panel's baud rate and parity (-b, -P)");
        case Answer::SHORT:
            return Problem(
                Step::ANSWER, "incomplete reply (" + std::to_string(a.received) + " of 12 bytes)",
                "check the baud rate and parity (-b, -P), and raise --timeout if the rest comes late");
        case Answer::GARBLED:
            return Problem(Step::ANSWER, "a reply the panel never sends: " + ByteWords(a.fit), SETTINGS_TODO);
        case Answer::ANSWERED:
            break;
    }
    if (a.junk_before > 0) {
        return Problem(Step::ANSWER, Bytes(a.junk_before) + " of junk before the reply",
                       "another device or noise on the line: check the wiring, its shield and termination");
    }
    // A reply exactly at the timeout is in time. Ask is given a window longer than the timeout,
    // which is how a late reply comes to have a measured time here.
    if (a.reply_ms > s.timeout_ms) {
        return Problem(
            Step::ANSWER,
            "the panel answered after " + Ms(a.reply_ms) + ", but the reply timeout is " + Ms(s.timeout_ms),
            RaiseTimeoutTo(a.reply_ms));
    }
    if (a.after > 0) {
        return Problem(Step::ANSWER, Bytes(a.after) + " after the reply",
                       "another device or noise on the line, or a wrong baud rate");
    }
    return std::nullopt;
}

// What one answer was, for the count of an intermittent fault.
enum class Kind { CLEAN, NONE, SHORT, GARBLED, JUNK, LATE, AFTER };

// Indexed by Kind, so the order must be that of the enum, and "clean" must stay first because
// Intermittent leaves entry 0 out of its list of faults.
constexpr std::array<std::string_view, 7> KIND_WORDS = {"clean",
                                                        "no answer",
                                                        "cut short",
                                                        "a reply the panel never sends",
                                                        "junk before the reply",
                                                        "late",
                                                        "bytes after the reply"};

Kind KindOf(const AnswerAnalysis& a, const DoctorSettings& s) {
    switch (a.answer) {
        case Answer::NONE:
            return Kind::NONE;
        case Answer::SHORT:
            return Kind::SHORT;
        case Answer::GARBLED:
            return Kind::GARBLED;
        case Answer::ANSWERED:
            break;
    }
    // An answer gets one kind even when it has several faults: junk in front outweighs lateness,
    // and lateness outweighs bytes behind.
    return a.junk_before > 0           ? Kind::JUNK
           : a.reply_ms > s.timeout_ms ? Kind::LATE
           : a.after > 0               ? Kind::AFTER
                                       : Kind::CLEAN;
}

// Some answers clean, some not: the settings, the wiring and the address are right, or no answer would be
// clean, so what to do names none of them.
DoctorFinding Intermittent(const Rounds& rounds, const std::vector<Kind>& kinds) {
    // Ten answers with 7 clean, 2 missing and 1 late give "intermittent: 3 of 10 answers faulted
    // (2 no answer, 1 late)".
    std::array<int, KIND_WORDS.size()> counts{};
    double late = 0;
    for (std::size_t r = 0; r < kinds.size(); ++r) {
        ++counts[static_cast<std::size_t>(kinds[r])];
        // Keeps the slowest of the late replies, so that the timeout advice rests on the worst
        // one; 0 means that none was late.
        late = kinds[r] == Kind::LATE ? std::max(late, rounds.answers[r].reply_ms) : late;
    }
    std::string kinds_words;
    for (std::size_t k = 1; k < counts.size(); ++k) {
        if (counts[k] > 0) {
            kinds_words += (kinds_words.empty() ? "" : ", ") + std::to_string(counts[k]) + " " +
                           std::string(KIND_WORDS[k]);
        }
    }
    const int faulted = static_cast<int>(kinds.size()) - counts[0];
    const std::string what = "intermittent: " + std::to_string(faulted) + " of " +
                             std::to_string(kinds.size()) + " answers faulted (" + kinds_words + ")";
    // Every fault was a late reply, so each one came whole and without junk before it, and only
    // the timeout is worth advising on.
    if (faulted == counts[static_cast<std::size_t>(Kind::LATE)]) {
        return Problem(Step::ANSWER, what, "the panel answers late now and then: " + RaiseTimeoutTo(late));
    }
    std::string todo =
        "the other answers were clean at these settings, so the settings, the wiring and the address are "
        "right: look for what comes and goes (a loose connection, the cable's shield and termination, "
        "another "
        "device or noise on the line)";
    todo += late > 0 ? "; and " + RaiseTimeoutTo(late) : "";
    return Problem(Step::ANSWER, what, todo);
}

// Needs at least one answer, because the first is read when none is clean; RunDoctor calls it only
// then. It tells three cases apart: clean and faulty answers mixed, no clean answer, and all
// clean.
DoctorFinding AnswerFinding(const Rounds& rounds, const DoctorSettings& s, bool busy_line) {
    const std::string panel = PanelDigits(s.panel);
    std::vector<Kind> kinds;
    for (const AnswerAnalysis& a : rounds.answers) {
        kinds.push_back(KindOf(a, s));
    }
    const auto clean = std::count(kinds.begin(), kinds.end(), Kind::CLEAN);
    const bool one_kind = std::all_of(kinds.begin(), kinds.end(), [&](Kind k) { return k == kinds.front(); });
    if (clean > 0 && clean < static_cast<long>(kinds.size())) {
        return Intermittent(rounds, kinds);
    }
    if (clean == 0) {
        // The same fault every time is the line's; several without a clean answer between are told by the
        // first.
        DoctorFinding problem =
            one_kind ? *AnswerProblem(rounds.answers.front(), s, panel) : Intermittent(rounds, kinds);
        // The advice from Intermittent can say that the other answers were clean, which is not so
        // here. The first answer's own advice replaces it, while the counts stay in what.
        if (!one_kind) {
            problem.todo = AnswerProblem(rounds.answers.front(), s, panel)->todo;
        }
        if (busy_line) {
            problem.todo += " (the line was not quiet before: settle that first)";
        }
        return problem;
    }
    // Every answer is clean from here on, hence the "n of n" below. The huge start value gives way
    // to the first reply time.
    double fastest = 1e300;
    double slowest = 0;
    for (const AnswerAnalysis& a : rounds.answers) {
        fastest = std::min(fastest, a.reply_ms);
        slowest = std::max(slowest, a.reply_ms);
    }
    const std::string n = std::to_string(rounds.answers.size());
    // A range is told only when it spans at least 1 ms: 12 and 15 show both ends, 12.2 and 12.8
    // only the fastest.
    return Ok(Step::ANSWER, "panel " + panel + " answered " + n + " of " + n + " times, after " +
                                Ms(fastest) + (slowest - fastest >= 1 ? " to " + Ms(slowest) : "") +
                                " (the reply timeout is " + Ms(s.timeout_ms) + ")");
}

// Clean answers at these settings contradict a wrong baud rate or parity as the errors' cause.
DoctorFinding LineErrorFinding(uint32_t flags, const Rounds& rounds, const DoctorSettings& s) {
    if (flags == 0) {
        return Ok(Step::LINE_ERRORS, "the port reported no line errors");
    }
    const std::string what = "the port reported line errors: " + trace::LineErrorsText(flags);
    const bool clean = std::any_of(rounds.answers.begin(), rounds.answers.end(),
                                   [&](const AnswerAnalysis& a) { return KindOf(a, s) == Kind::CLEAN; });
    // Framing, parity and break are weighed first: when one of them is set beside other flags, its
    // advice is the one given. The text about lost bytes is left for flags outside these three.
    if ((flags & (trace::LINE_FRAMING | trace::LINE_PARITY | trace::LINE_BREAK)) != 0) {
        return Problem(Step::LINE_ERRORS, what,
                       clean
                           ? "answers came clean at these settings, so not the baud rate or parity: noise on "
                             "the line or a loose connection (check the cable's shield and termination)"
                           : SETTINGS_TODO);
    }
    return Problem(Step::LINE_ERRORS, what,
                   "bytes were lost: a wrong baud rate, or a PC (or USB adapter) that cannot keep up");
}

}  // namespace

// An interrupted examination is not healthy even when its findings so far are good, since the part
// not done could still have shown a problem.
bool DoctorReport::healthy() const {
    return !interrupted &&
           std::none_of(findings.begin(), findings.end(), [](const DoctorFinding& f) { return f.problem; });
}

int DoctorReport::ExitStatus() const {
    return healthy() ? 0 : 2;
}

std::string_view StepName(Step step) {
    // In the order of Step, whose value is the index; a new step needs its name at the same place.
    constexpr std::array<std::string_view, 5> NAMES = {"port", "quiet line", "echo", "answer", "line errors"};
    return NAMES[static_cast<std::size_t>(step)];
}

DoctorFinding PortFinding(const PortSettings& settings, const OpenFailure& failure) {
    OpenWhy why = WhyNotOpened(settings, failure);
    return Problem(Step::PORT, std::move(why.what), std::move(why.todo));
}

namespace {

// Keeps a finding and tells it at once.
void Found(DoctorReport& report, const DoctorSettings& s, DoctorFinding finding) {
    // The parameter is moved from here, so the callback gets the stored finding. That reference
    // can dangle once a later finding makes the vector grow, so a callback must not keep it.
    report.findings.push_back(std::move(finding));
    if (s.on_finding) {
        s.on_finding(report.findings.back());
    }
}

void Doing(const DoctorSettings& s, const std::string& what) {
    if (s.on_progress) {
        s.on_progress(what);
    }
}

}  // namespace

DoctorReport RunDoctor(const DoctorSettings& s, const PortOpener& open) {
    DoctorReport report;
    Doing(s, "opening " + s.port.device);
    OpenResult opened = open(s.port);
    if (const OpenFailure* failure = std::get_if<OpenFailure>(&opened)) {
        Found(report, s, PortFinding(s.port, *failure));
        return report;
    }
    // opened owns the port, so this reference holds until RunDoctor returns.
    Port& port = *std::get<std::unique_ptr<Port>>(opened);
    Found(report, s, Ok(Step::PORT, s.port.device + " opened at " + Setup(s.port)));

    // The result is dropped: flags already pending after the open are not laid to the listening.
    port.TakeLineErrors();
    Doing(s, "listening to the line for " + Ms(s.quiet_ms) + " before anything is sent");
    const double quiet_start = port.Now();
    const std::vector<Heard> unasked = Listen(port, s.quiet_ms, {}, s.stop);
    // The measured time is passed, not quiet_ms: a stop can end the listening early, and the rate
    // would then come out too low.
    Found(report, s, QuietFinding(unasked, port.Now() - quiet_start));
    const bool busy = !unasked.empty();
    uint32_t line_errors = port.TakeLineErrors();

    const std::string command = "#" + PanelDigits(s.panel) + "I";
    // Panel 5 gives the command "#05I". The shape follows from the command and serves twice: to
    // end each exchange and to judge it.
    const judge::ReplyShape shape = *judge::ShapeOf(command);
    const Rounds rounds = AskRounds(port, s, shape, command);
    line_errors |= rounds.line_errors;
    report.interrupted = s.stop != nullptr && s.stop->load();
    // A stop during the quiet listening leaves no rounds to judge. The line errors are told even
    // then, as the listening alone may have raised some.
    if (!rounds.answers.empty()) {
        Found(report, s, EchoFinding(rounds));
        Found(report, s, AnswerFinding(rounds, s, busy));
    }
    Found(report, s, LineErrorFinding(line_errors, rounds, s));
    return report;
}

}  // namespace zorfr::cli::doctor
