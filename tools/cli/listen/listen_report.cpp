#include "tools/cli/listen/listen_report.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <nlohmann/json.hpp>

#include "tools/common/printable.h"
#include "tools/common/values.h"

namespace zorfr::cli::listen {
namespace {

using judge::Problem;
using Json = nlohmann::ordered_json;

struct ProblemWord {
    Problem problem;
    std::string_view name;
};

constexpr std::array<ProblemWord, 21> PROBLEM_NAMES = {{
    {Problem::NO_ANSWER, "no answer"},
    {Problem::INCOMPLETE, "incomplete"},
    {Problem::ECHO, "echo"},
    {Problem::JUNK_BEFORE, "junk before"},
    {Problem::EARLIER_TAIL, "earlier tail"},
    {Problem::WRONG_TERMINATOR, "wrong terminator"},
    {Problem::BAD_CHARACTERS, "bad characters"},
    {Problem::BAD_FIELD, "bad field"},
    {Problem::NOT_UNDERSTOOD, "not understood"},
    {Problem::STALE, "may be a late reply"},
    {Problem::TWO_REPLIES, "two replies"},
    {Problem::REAPPEARED, "reappeared"},
    {Problem::OTHER_SCREEN, "other screen"},
    {Problem::LATE, "late"},
    {Problem::PIECES, "in pieces"},
    {Problem::LINE_ERRORS, "line errors"},
    {Problem::UNASKED, "unasked"},
    {Problem::UNCLEAR_REFUSAL, "unclear refusal"},
    {Problem::UNKNOWN_COMMAND, "unknown command"},
    {Problem::NO_REPLY_TAKEN, "no reply taken"},
    {Problem::INTERRUPTED, "interrupted"},
}};

using tools::Ms;

bool Late(const HostRequest& request) {
    return request.judgement.late_ms.has_value();
}

// What the host was shown, in the words zorfr-cli's read uses for a reading.
std::string Shown(const HostRequest& request) {
    const judge::Judgement& j = request.judgement;
    std::string text(judge::VerdictName(j.verdict));
    if (!request.value.empty()) {
        text += " " + request.value;
    }
    if (!j.good() && !j.findings.empty()) {
        text += ": " + j.findings.front().what;
    }
    return text;
}

std::string Fitted(const std::string& line, int width) {
    if (width <= 0 || static_cast<int>(line.size()) <= width) {
        return line;
    }
    // Cut on a character's first byte, never inside one (the units' degree sign is two bytes).
    std::size_t cut = static_cast<std::size_t>(width > 1 ? width - 1 : 0);
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return line.substr(0, cut) + "~";
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

// A try the host gave up on and retried: the judge names only the request's reason, but a panel that needs
// retries is what an engineer is called for, so each such try counts in its own words.
std::optional<std::string_view> TryProblem(const judge::Judgement& j, std::size_t index) {
    if (index >= j.attempts.size() || j.attempts[index].number == j.answered_on) {
        return std::nullopt;
    }
    switch (j.attempts[index].outcome) {
        case judge::AttemptOutcome::SILENT:
            return ProblemName(Problem::NO_ANSWER);
        case judge::AttemptOutcome::SHORT:
            return ProblemName(Problem::INCOMPLETE);
        case judge::AttemptOutcome::MALFORMED:
            return "wrong shape";
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string_view ProblemName(Problem problem) {
    for (const ProblemWord& word : PROBLEM_NAMES) {
        if (word.problem == problem) {
            return word.name;
        }
    }
    return "other";
}

void Tally::Add(const HostRequest& request) {
    ++requests_;
    commands_ += static_cast<int>(request.tries.size());
    PanelTally& panel = panels_[request.panel];
    panel.commands += static_cast<int>(request.tries.size());
    for (const Try& t : request.tries) {
        panel.answers += t.reply_ms ? 1 : 0;
        if (t.reply_ms) {
            slowest_ms_ = std::max(slowest_ms_.value_or(0.0), *t.reply_ms);
        }
    }
    const judge::Judgement& j = request.judgement;
    if (j.late_ms) {
        slowest_ms_ = std::max(slowest_ms_.value_or(0.0), *j.late_ms);
    }
    panel.late += Late(request) ? 1 : 0;
    panel.faulted += j.good() ? 0 : 1;
    panel.last = request.gate + " " + Shown(request);
    GateTally& gate = gates_[request.label];
    ++gate.requests;
    gate.good += j.verdict == judge::Verdict::GOOD ? 1 : 0;
    gate.suspect += j.verdict == judge::Verdict::SUSPECT ? 1 : 0;
    gate.failed += j.verdict == judge::Verdict::FAILED || j.verdict == judge::Verdict::REJECTED ? 1 : 0;
    gate.last = request.value;
    gate.verdict = std::string(judge::VerdictName(j.verdict));
    std::vector<std::string> seen;
    const auto count = [&](std::string_view word) {
        const std::string name(word);
        if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
            seen.push_back(name);
            ++problems_[name];
        }
    };
    for (const judge::Finding& finding : j.findings) {
        count(ProblemName(finding.problem));
    }
    for (std::size_t t = 0; t < request.tries.size(); ++t) {
        if (const std::optional<std::string_view> word = TryProblem(j, t)) {
            count(*word);
        }
    }
}

std::string RequestText(const HostRequest& request, const std::string& time) {
    const std::size_t tries = request.tries.size();
    std::string line = time + " " + Padded(request.label, 8) + Padded(tools::Printable(request.command), 8);
    line += tries > 1 ? std::to_string(tries) + " tries: " : "";
    line += Shown(request);
    const std::string summary = request.judgement.Summary();
    if (!summary.empty()) {
        line += " (" + summary + ")";
    }
    // A good reading's findings are all notes; another's first is its reason, shown already.
    const std::vector<judge::Finding>& findings = request.judgement.findings;
    for (std::size_t f = request.judgement.good() ? 0 : 1; f < findings.size(); ++f) {
        line += "; note: " + findings[f].what;
    }
    return line + "\n";
}

tools::WallTime Before(const tools::WallTime& time, double ms) {
    using namespace std::chrono;
    const sys_days day = year{time.year} / time.month / time.day;
    const sys_time<milliseconds> then = day + hours{time.hour} + minutes{time.minute} + seconds{time.second} +
                                        milliseconds{time.millisecond} - milliseconds{std::llround(ms)};
    const sys_days then_day = floor<days>(then);
    const year_month_day date{then_day};
    const hh_mm_ss<milliseconds> clock{then - then_day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count()),
            static_cast<int>(clock.subseconds().count()),
            time.utc_offset_minutes};
}

std::string RequestJson(const HostRequest& request, const std::string& time) {
    const judge::Judgement& j = request.judgement;
    Json json;
    json["request"] = request.number;
    json["time"] = time;
    json["panel"] = request.panel;
    json["gate"] = request.gate;
    json["command"] = tools::Printable(request.command);
    Json tries = Json::array();
    for (std::size_t index = 0; index < request.tries.size(); ++index) {
        const Try& t = request.tries[index];
        Json one;
        one["sent_ms"] = std::lround(t.sent_ms);
        one["reply"] = tools::Printable(t.reply);
        if (t.reply_ms) {
            one["reply_ms"] = std::round(*t.reply_ms * 10) / 10;
        }
        if (const std::optional<std::string_view> word = TryProblem(j, index)) {
            one["problem"] = *word;
        }
        tries.push_back(one);
    }
    json["tries"] = tries;
    json["verdict"] = judge::VerdictName(j.verdict);
    json["value"] = request.value;
    if (j.late_ms) {
        json["late_ms"] = std::lround(*j.late_ms);
    }
    Json findings = Json::array();
    for (const judge::Finding& finding : j.findings) {
        findings.push_back({{"problem", ProblemName(finding.problem)}, {"what", finding.what},
                            {"check", finding.check}});
    }
    json["findings"] = findings;
    return json.dump() + "\n";
}

// By panel, then by gate, each row cut to the window's width, and rows that do not fit counted.
std::string ListenTable(const Tally& tally, const std::string& heading, Fit fit) {
    std::vector<std::string> rows{heading, "panel commands answers late faulted  last value"};
    for (const auto& [panel, p] : tally.panels()) {
        char row[64];
        std::snprintf(row, sizeof row, "%-5s %8d %7d %4d %7d  ", panel.c_str(), p.commands, p.answers, p.late,
                      p.faulted);
        rows.push_back(row + p.last);
    }
    rows.emplace_back("gate      requests good suspect failed  last value");
    for (const auto& [gate, g] : tally.gates()) {
        char row[64];
        std::snprintf(row, sizeof row, "%-9s %8d %4d %7d %6d  ", gate.c_str(), g.requests, g.good, g.suspect,
                      g.failed);
        rows.push_back(row + g.verdict + (g.last.empty() ? "" : " " + g.last));
    }
    const std::size_t room = static_cast<std::size_t>(std::max(fit.height - 1, 3));
    std::string block;
    const std::size_t shown = rows.size() <= room ? rows.size() : room - 1;
    for (std::size_t i = 0; i < shown; ++i) {
        block += Fitted(rows[i], fit.width) + "\n";
    }
    if (shown < rows.size()) {
        block += Fitted("(" + std::to_string(rows.size() - shown) + " more rows: widen the window, or --json)",
                        fit.width) +
                 "\n";
    }
    return block;
}

std::string SummaryText(const Tally& tally, const Evident& evident) {
    std::string text = "zorfr-cli: listened to " + std::to_string(tally.requests()) + " requests (" +
                       std::to_string(tally.commands()) + " commands) to " + std::to_string(tally.panels().size()) +
                       " panels\n";
    text += "  the host's reply timeout: " +
            (evident.timeout_ms ? "about " + Ms(*evident.timeout_ms) + " (the time between its tries)"
                                : std::string("not seen (it made no retry)")) +
            "\n";
    text += "  the host's tries: up to " + std::to_string(evident.most_tries) + " of a command\n";
    if (tally.slowest_ms()) {
        text += "  the slowest reply: " + Ms(*tally.slowest_ms()) + " after its command\n";
    }
    if (evident.host_junk > 0) {
        text += "  " + std::to_string(evident.host_junk) + " bytes from the host that make no command\n";
    }
    if (tally.problems().empty()) {
        text += "  no problem seen\n";
    }
    for (const auto& [name, count] : tally.problems()) {
        text += "  " + name + ": in " + std::to_string(count) + (count == 1 ? " request\n" : " requests\n");
    }
    return text;
}

std::string SummaryJson(const Tally& tally, const Evident& evident) {
    Json json;
    json["summary"] = true;
    json["requests"] = tally.requests();
    json["commands"] = tally.commands();
    json["timeout_ms"] = evident.timeout_ms ? Json(std::lround(*evident.timeout_ms)) : Json(nullptr);
    json["most_tries"] = evident.most_tries;
    json["host_junk_bytes"] = evident.host_junk;
    Json problems = Json::object();
    for (const auto& [name, count] : tally.problems()) {
        problems[name] = count;
    }
    json["problems"] = problems;
    Json panels = Json::object();
    for (const auto& [panel, p] : tally.panels()) {
        panels[panel] = {{"commands", p.commands}, {"answers", p.answers}, {"late", p.late}, {"faulted", p.faulted}};
    }
    json["panels"] = panels;
    return json.dump() + "\n";
}

}  // namespace zorfr::cli::listen
