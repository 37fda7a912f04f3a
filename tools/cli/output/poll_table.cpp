#include "tools/cli/output/poll_table.h"

#include <algorithm>
#include <cstdio>

#include "tools/cli/output/columns.h"
#include "tools/cli/output/sparkline.h"
#include "tools/cli/output/times.h"
#include "tools/cli/report/gate_kinds.h"
#include "tools/cli/report/tally.h"
#include "tools/common/console/wrapped.h"
#include "tools/common/values.h"

namespace zorfr::cli {
namespace {

constexpr char STALE_LEGEND[] = "(value): the last good one, kept while reads fail; its age under status";

const GateKind& KindOfGate(const Gate& gate) {
    return KindOf(static_cast<char>(gate.address.type), static_cast<int>(gate.address.index));
}

// The value a row shows, fresh or stale, and whether it is stale.
struct Shown {
    std::optional<int16_t> value;
    bool stale;
};

// Only an OK outcome shows the value just read. Any other, a suspect one included, falls back to
// the last good value and marks it stale, or shows nothing if there has been none.
Shown ShownOf(const PollGate& gate) {
    if (RoundOutcome(gate.last) == Outcome::OK) {
        return {gate.last.value.value, false};
    }
    return {gate.last_good ? std::optional<int16_t>(gate.last_good->value) : std::nullopt,
            gate.last_good.has_value()};
}

std::string ValueCell(const PollGate& gate, const Shown& shown) {
    if (!shown.value) {
        // Without a value to show, "?" means the driver reported success but the reading was not
        // accepted, and "-" means the read itself failed.
        return gate.last.value.result == RESULT_OK ? "?" : "-";
    }
    const std::string number = std::to_string(*shown.value);
    return shown.stale ? "(" + number + ")" : number;
}

std::string MeaningCell(const GateKind& kind, const Shown& shown, bool compact) {
    if (!shown.value) {
        return "";
    }
    if (kind.kind == ValueKind::NUMBER) {
        return std::string(kind.unit);
    }
    return compact ? CompactMeaning(kind, *shown.value) : Meaning(kind, *shown.value);
}

std::string StatusCell(const PollGate& gate, const Shown& shown, int64_t now_ms) {
    const Outcome outcome = RoundOutcome(gate.last);
    std::string status = OutcomeName(outcome);
    if (outcome == Outcome::SUSPECT) {
        status += ": " + SuspectReason(gate.last);
    }
    // Stale is set only when there is a last good value, so the dereference holds. Read at 33000
    // ms and shown at 45000 ms, it gives "(stale 12 s)".
    if (shown.stale) {
        status += " (stale " + AgeText(now_ms - gate.last_good->elapsed_ms) + ")";
    }
    return status;
}

// The sparkline with the range it spans, so that its heights are not read as a swing.
std::string TrendCell(const PollGate& gate) {
    if (!HasTrend(gate.last.gate)) {
        return "";
    }
    const GateKind& kind = KindOfGate(gate.last.gate);
    const std::string range = SparkRange(kind, gate.recent);
    return Sparkline(kind, gate.recent) + (range.empty() ? "" : " " + range);
}

// The last reply's time after its command, as the trace measured it.
std::string ReplyCell(const PollGate& gate) {
    // Adding a half before the truncating cast rounds to the nearest millisecond: 41.6 becomes
    // 42.1 and shows as 42.
    return gate.reply_ms ? std::to_string(static_cast<long>(*gate.reply_ms + 0.5)) + " ms" : "-";
}

std::vector<std::string> FullRow(const PollGate& gate, int64_t now_ms) {
    const GateKind& kind = KindOfGate(gate.last.gate);
    const Shown shown = ShownOf(gate);
    return {gate.last.gate.text,
            std::string(kind.name),
            ValueCell(gate, shown),
            MeaningCell(kind, shown, false),
            TrendCell(gate),
            StatusCell(gate, shown, now_ms),
            std::to_string(gate.ok),
            std::to_string(gate.failed),
            std::to_string(gate.retries),
            ReplyCell(gate)};
}

std::vector<std::string> ShortRow(const PollGate& gate) {
    const GateKind& kind = KindOfGate(gate.last.gate);
    const Shown shown = ShownOf(gate);
    const Outcome outcome = RoundOutcome(gate.last);
    // The status stays blank for a good reading, and the suspect reason and the stale age are left
    // out to keep the cell narrow; the brackets around the value still mark it as stale.
    return {gate.last.gate.text, ValueCell(gate, shown), MeaningCell(kind, shown, true), TrendCell(gate),
            outcome == Outcome::OK ? "" : OutcomeName(outcome)};
}

// The heading's parts in their order, each with its rank: a narrow window drops the highest ranks first,
// so the round and its overruns stay longest.
struct Part {
    std::string text;
    int rank;
};

std::string Heading(const PollRound& round, const LineReport& line, std::size_t room) {
    const LineSettings& l = line.line;
    const int32_t period = round.timing.period_ms;
    std::vector<Part> parts = {
        {"poll " + line.port, 0},
        {" " + LineName(l.baud, l.data_bits, l.parity, l.stop_bits), 3},
        {", " + (period > 0 ? "every " + std::to_string(period) + " ms" : std::string("back to back")), 2},
        {", round " + std::to_string(round.round), 0},
        {" at " + TextTime(round.time).substr(11, 8), 1},
    };
    if (round.timing.overruns > 0) {
        parts.push_back({", " + std::to_string(round.timing.overruns) + " overran", 0});
    }
    parts.push_back({" (Ctrl-C stops)", 4});
    for (int drop = 5;; --drop) {
        std::string text;
        for (const Part& part : parts) {
            text += part.rank < drop ? part.text : "";
        }
        if (tools::DisplayWidth(text) <= room || drop == 1) {
            return CutTo(text, room);
        }
    }
}

// What does not fit, counted, the failing ones named, in as many words as the width has room for.
std::string Overflow(std::size_t hidden, const std::vector<std::string>& failing, std::size_t room) {
    const std::string n = std::to_string(hidden);
    std::string names;
    for (const std::string& gate : failing) {
        names += (names.empty() ? "" : " ") + gate;
    }
    const std::string f = std::to_string(failing.size());
    const std::string which = failing.empty() ? "none failing" : f + " failing: " + names;
    for (const std::string& text :
         {"... " + n + " more gates than the window holds (" + which + "): enlarge it, or see --csv",
          "... " + n + " more gates (" + which + "): enlarge the window, or see --csv",
          "... " + n + " more gates (" + which + ")", "+" + n + " (" + which + ")"}) {
        if (tools::DisplayWidth(text) <= room) {
            return text;
        }
    }
    // Too many failing to name them all: as many as fit, the rest counted.
    const std::string head = "+" + n + " (" + f + " failing:";
    std::string text = head;
    for (std::size_t k = 0; k < failing.size(); ++k) {
        const std::string named = text + " " + failing[k];
        const std::size_t rest = failing.size() - k - 1;
        if (tools::DisplayWidth(named + (rest > 0 ? " +" + std::to_string(rest) + ")" : ")")) > room) {
            return CutTo(text + " +" + std::to_string(failing.size() - k) + ")", room);
        }
        text = named;
    }
    return CutTo(text + ")", room);
}

bool AnyStale(const PollRound& round) {
    return std::any_of(round.gates.begin(), round.gates.end(),
                       [](const PollGate& gate) { return ShownOf(gate).stale; });
}

std::vector<std::string> FullTable(const PollRound& round) {
    std::vector<std::vector<std::string>> rows = {
        {"gate", "name", "value", "meaning", "trend", "status", "ok", "failed", "retries", "reply"}};
    for (const PollGate& gate : round.gates) {
        // The round's elapsed time serves as "now" for the ages, on the same scale as the time
        // stored with each last good value.
        rows.push_back(FullRow(gate, round.timing.elapsed_ms));
    }
    return Columns(rows, {Align::LEFT, Align::LEFT, Align::RIGHT, Align::LEFT, Align::LEFT, Align::LEFT,
                          Align::RIGHT, Align::RIGHT, Align::RIGHT, Align::RIGHT});
}

// The short cells, across then down in as many columns as the width takes, so the gates cut off at the
// bottom are the last ones.
std::vector<std::string> ShortTable(const PollRound& round, int width, std::size_t& columns) {
    std::vector<std::vector<std::string>> rows;
    for (const PollGate& gate : round.gates) {
        rows.push_back(ShortRow(gate));
    }
    const std::vector<std::string> cells =
        Columns(rows, {Align::LEFT, Align::RIGHT, Align::LEFT, Align::LEFT, Align::LEFT}, true);
    const std::size_t cell = cells.empty() ? 1 : tools::DisplayWidth(cells.front());
    columns = std::max<std::size_t>(1, (static_cast<std::size_t>(std::max(width - 1, 1)) + 3) / (cell + 3));
    const std::size_t lines = (cells.size() + columns - 1) / columns;
    std::vector<std::string> table(lines);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        table[k / columns] += (k % columns == 0 ? "" : " | ") + cells[k];
    }
    for (std::string& text : table) {
        text.erase(text.find_last_not_of(' ') + 1);
    }
    return table;
}

std::vector<std::string> FailingAfter(const PollRound& round, std::size_t shown) {
    std::vector<std::string> failing;
    for (std::size_t g = shown; g < round.gates.size(); ++g) {
        if (RoundOutcome(round.gates[g].last) != Outcome::OK) {
            failing.push_back(round.gates[g].last.gate.text);
        }
    }
    return failing;
}

}  // namespace

std::string AgeText(int64_t ms) {
    char text[24];
    // Each unit runs on past its first whole step, so that the age does not turn coarse at once:
    // 119999 ms is "119 s" and 120000 ms is "2 min". Whole units are truncated, not rounded.
    if (ms < 10000) {
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000);
    } else if (ms < 120000) {
        std::snprintf(text, sizeof text, "%d s", static_cast<int>(ms / 1000));
    } else if (ms < 7200000) {
        std::snprintf(text, sizeof text, "%d min", static_cast<int>(ms / 60000));
    } else {
        std::snprintf(text, sizeof text, "%d h", static_cast<int>(ms / 3600000));
    }
    return text;
}

namespace {

// What the round under way is doing, else the panels passed over and why; empty when all is well.
std::string DoingLine(const PollRound& round) {
    if (!round.under_way.empty() || round.silent.empty()) {
        return round.under_way;
    }
    std::string panels;
    std::string gates;
    for (std::size_t k = 0; k < round.silent.size(); ++k) {
        const std::string joint = k == 0 ? "" : k + 1 == round.silent.size() ? " and " : ", ";
        panels += joint + PanelDigits(round.silent[k].first);
        gates += joint + round.silent[k].second;
    }
    const bool one = round.silent.size() == 1;
    return (one ? "panel " : "panels ") + panels + " did not answer " + gates + ": one gate of " +
           (one ? "it" : "each") + " a round until it answers";
}

}  // namespace

std::string PollTable(const PollRound& round, const LineReport& line, Room room) {
    std::vector<std::string> tail;
    // Its line is kept whether there is something to say or not, so the table does not change its shape
    // in the middle of a round.
    const std::string doing = DoingLine(round);
    if (!doing.empty()) {
        tail.push_back(doing);
    }
    if (!round.last_message.empty()) {
        tail.push_back("driver: " + round.last_message);
    }
    if (AnyStale(round)) {
        tail.push_back(STALE_LEGEND);
    }
    // The line under the table holds the cursor: a table as tall as the window would scroll it. A line as
    // wide as the window would wrap on a console that moves the cursor on after its last column.
    const std::size_t room_lines = static_cast<std::size_t>(std::max(room.height - 1, 3));
    const std::size_t columns = static_cast<std::size_t>(std::max(room.width - 1, 1));
    const std::size_t around = 1 + tail.size() + (doing.empty() ? 1 : 0);
    std::vector<std::string> body = FullTable(round);
    const bool fits = body.size() + around <= room_lines && tools::DisplayWidth(body.front()) <= columns;
    std::size_t per_line = 1;
    if (!fits) {
        body = ShortTable(round, room.width, per_line);
    }
    std::string text = Heading(round, line, columns) + "\n";
    const std::size_t most = room_lines - std::min(room_lines - 1, around);
    if (body.size() > most) {
        const std::size_t kept = most - 1;
        body.resize(kept);
        const std::size_t shown = kept * per_line;
        body.push_back(Overflow(round.gates.size() - shown, FailingAfter(round, shown), columns));
    }
    for (const std::string& row : body) {
        text += CutTo(row, columns) + "\n";
    }
    for (const std::string& row : tail) {
        text += CutTo(row, columns) + "\n";
    }
    return text;
}

}  // namespace zorfr::cli
