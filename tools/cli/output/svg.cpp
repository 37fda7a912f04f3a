/*
 * Builds one self-contained SVG document from a poll's trend, as text appended in drawing order.
 * TrendSvg picks the gates that have a trend, fixes one time scale from the last round's elapsed
 * time and stacks a chart for each, moving the shared Frame down as it goes. A chart chooses its
 * axis by the gate's kind, then splits the rounds: good ones make the line, the others get
 * coloured bands. Inside a chart y runs from 0 to CHART_HEIGHT and a group translation puts it in
 * place, while the heading and the time labels use the coordinates of the whole drawing.
 */
#include "tools/cli/output/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "tools/cli/output/times.h"
#include "tools/cli/report/gate_kinds.h"
#include "tools/cli/report/tally.h"

namespace zorfr::cli {
namespace {

constexpr double WIDTH = 960;
constexpr double LEFT = 130;  // room for a state's words and the unit
constexpr double RIGHT = 24;
// 960 - 130 - 24 = 806 units, the width that the whole time span is stretched over.
constexpr double PLOT_WIDTH = WIDTH - LEFT - RIGHT;
constexpr double TOP = 64;  // the title and the legend
constexpr double CHART_HEIGHT = 84;
constexpr double CHART_GAP = 40;  // the gate's name above each chart
constexpr double BOTTOM = 24;     // the time labels under the last
// A line of more points keeps each stretch's extremes: a browser would draw more than anyone can see.
constexpr std::size_t MOST_POINTS = 4 * static_cast<std::size_t>(PLOT_WIDTH);
// Bounds the whole steps in the span, so one more label than this can appear: 8 s starting on a
// full second has ticks at 0 to 8.
constexpr int64_t MOST_TIME_TICKS = 8;
constexpr int64_t DAY_MS = 86400000;

// The class names are repeated as literals in the functions below, MarkClass among them; a name
// changed here alone leaves its shapes in SVG's default black fill.
constexpr char STYLE[] =
    "<style>text{font:11px sans-serif;fill:#333}.heading{font-size:14px;font-weight:bold}"
    ".name{font-weight:bold}.frame{fill:none;stroke:#999}.grid{stroke:#e6e6e6}"
    ".line{fill:none;stroke:#1f5fbf;stroke-width:1.5;stroke-linejoin:round;stroke-linecap:round}"
    ".failed{fill:#d62728;fill-opacity:0.35}.suspect{fill:#ff9900;fill-opacity:0.45}"
    ".unread{fill:#7f7f7f;fill-opacity:0.3}</style>\n";

using Point = std::pair<double, double>;  // seconds since the first round, value

struct Tick {
    double at;  // a value, or an offset in seconds
    std::string label;
};

// low must stay below high, since YOf and Lines divide by their difference; both axis builders
// widen a range that would be empty.
struct Axis {
    double low;
    double high;
    std::vector<Tick> ticks;
};

// Serves element text and double-quoted attributes alike, so attributes built from it must keep
// the double quotes. UTF-8 passes through untouched, as no byte of a multi-byte character equals
// one of these four.
std::string Escape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// At most three decimals, none that are zeros.
std::string Num(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", x);
    std::string number = text;
    // The format always writes a decimal point, so the erasing stops there at the latest:
    // "100.000" becomes "100." and then "100", never "1".
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.') {
        number.pop_back();
    }
    // A tiny negative such as -0.0004 prints as "-0.000" and would be left as "-0".
    return number == "-0" ? "0" : number;
}

const GateKind& KindOfGate(const Gate& gate) {
    return KindOf(static_cast<char>(gate.address.type), static_cast<int>(gate.address.index));
}

// The one test that the axes, Runs and Marks share: a round either joins the line or gets a band,
// never both. A suspect reply is not good even when it carries a value, so it cannot stretch the
// axis.
bool Good(const TrendPoint& point) {
    return point.outcome == Outcome::OK && point.value.has_value();
}

// 1, 2 or 5 times a power of ten, at least 1: the values are whole numbers.
double NiceStep(double rough) {
    // Also keeps zero, the range of a flat quantity, away from the logarithm.
    if (rough <= 1) {
        return 1;
    }
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // The mantissa lies from 1 up to 10 and is rounded up: 37.5 gives power 10 and mantissa 3.75,
    // so the step is 50.
    const double mantissa = rough / power;
    return (mantissa <= 1 ? 1 : mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10) * power;
}

// Aims at about four steps and moves both ends outward to whole steps. Values 12 to 130 give 118 /
// 4 = 29.5, a step of 50, and an axis from 0 to 150 with ticks at 0, 50, 100 and 150. With no good
// value it runs from -1 to 1.
Axis QuantityAxis(const std::vector<TrendPoint>& points) {
    double low = 0;
    double high = 0;
    bool any = false;
    for (const TrendPoint& point : points) {
        if (Good(point)) {
            // The first good value replaces the initial 0, so an axis for 150 to 152 does not
            // reach down to zero.
            low = any ? std::min(low, static_cast<double>(*point.value)) : *point.value;
            high = any ? std::max(high, static_cast<double>(*point.value)) : *point.value;
            any = true;
        }
    }
    const double step = NiceStep((high - low) / 4);
    Axis axis{std::floor(low / step) * step, std::ceil(high / step) * step, {}};
    // A flat quantity on a tick has no height to scale by; one step each way puts it in the
    // middle, 34 between 33 and 35.
    if (axis.low == axis.high) {
        axis.low -= step;
        axis.high += step;
    }
    // Half a step of slack keeps the top tick even if the repeated additions round slightly high.
    for (double v = axis.low; v <= axis.high + step / 2; v += step) {
        axis.ticks.push_back({v, Num(v)});
    }
    return axis;
}

// A state's values are the indexes of its words, each a tick; a value without a word gets its number.
Axis StateAxis(const GateKind& kind, const std::vector<TrendPoint>& points) {
    // Half a unit beyond the first and last word keeps their lines off the frame: three words span
    // -0.5 to 2.5.
    Axis axis{-0.5, static_cast<double>(kind.words.size()) - 0.5, {}};
    for (std::size_t k = 0; k < kind.words.size(); ++k) {
        axis.ticks.push_back({static_cast<double>(k), std::string(kind.words[k])});
    }
    for (const TrendPoint& point : points) {
        // A round without a good value stands in as 0, the first word's index, which leaves the
        // axis of a kind with words unchanged.
        const double v = Good(point) ? *point.value : 0;
        if (v < axis.low || v > axis.high) {
            // Once widened, the axis contains this value, so its repeats add no second tick.
            axis.low = std::min(axis.low, v - 0.5);
            axis.high = std::max(axis.high, v + 0.5);
            axis.ticks.push_back({v, Num(v)});
        }
    }
    return axis;
}

int64_t MsOfDay(const WallTime& t) {
    return ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

std::string ClockText(int64_t ms_of_day) {
    // Wraps into one day, negative input included, so a poll that runs past midnight goes on at
    // 00:00:00 instead of 24:00:00.
    const int64_t s = (ms_of_day % DAY_MS + DAY_MS) % DAY_MS / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return text;
}

// Round seconds of the wall clock, few enough to label.
std::vector<Tick> TimeTicks(const WallTime& first, int64_t span_ms) {
    static constexpr int64_t STEPS_S[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                          600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    // The longest step stands when no step is coarse enough; the labels then grow by one a day.
    int64_t step = STEPS_S[std::size(STEPS_S) - 1] * 1000;
    for (const int64_t s : STEPS_S) {
        // The first step that passes is the finest one allowed: a 60 s span gives 60, 30 and 12
        // steps for 1, 2 and 5 s, then 6 for 10 s.
        if (span_ms / (s * 1000) <= MOST_TIME_TICKS) {
            step = s * 1000;
            break;
        }
    }
    const int64_t start = MsOfDay(first);
    std::vector<Tick> ticks;
    // Rounds the start up to a multiple of the step, then stores offsets from the first round:
    // starting at 12:00:03.400 with 10 s steps, the first tick is 12:00:10 at offset 6.6. Each
    // step divides a day evenly, so ticks stay round after midnight.
    for (int64_t at = (start + step - 1) / step * step; at - start <= span_ms; at += step) {
        ticks.push_back({static_cast<double>(at - start) / 1000, ClockText(at)});
    }
    return ticks;
}

// Keeps the first and last point and, of each stretch of time, the lowest and the highest in their order.
std::vector<Point> Thin(const std::vector<Point>& run, double stretch_s) {
    std::vector<Point> kept;
    std::size_t from = 0;
    while (from < run.size()) {
        const double bucket = std::floor(run[from].first / stretch_s);
        std::size_t to = from;
        std::size_t low = from;
        std::size_t high = from;
        // The point at `from` always matches its own bucket, so `to` moves at least one on: the
        // outer loop ends and `to - 1` is valid.
        for (; to < run.size() && std::floor(run[to].first / stretch_s) == bucket; ++to) {
            low = run[to].second < run[low].second ? to : low;
            high = run[to].second > run[high].second ? to : high;
        }
        // These indexes never decrease, so the line keeps running forward in time. Some often
        // coincide, and the check drops the repeats: a steadily rising stretch keeps two points,
        // while 3, 9, 1, 4 keeps all four.
        for (const std::size_t k : {from, std::min(low, high), std::max(low, high), to - 1}) {
            if (kept.empty() || kept.back() != run[k]) {
                kept.push_back(run[k]);
            }
        }
        from = to;
    }
    return kept;
}

// `skipped` may be shorter than the list of rounds; a round beyond its end counts as having none
// after it.
int64_t SkippedAfter(const PollTrend& trend, std::size_t r) {
    return r < trend.skipped.size() ? trend.skipped[r] : 0;
}

// The stretches of good values, each a line of its own: a line is not drawn across rounds not read either.
std::vector<std::vector<Point>> Runs(const PollTrend& trend, std::size_t g) {
    const std::vector<TrendPoint>& points = trend.points[g];
    const std::vector<int64_t>& elapsed = trend.elapsed_ms;
    std::vector<std::vector<Point>> runs;
    bool open = false;
    for (std::size_t r = 0; r < points.size() && r < elapsed.size(); ++r) {
        if (!Good(points[r])) {
            open = false;
            continue;
        }
        if (!open) {
            runs.emplace_back();
        }
        runs.back().emplace_back(static_cast<double>(elapsed[r]) / 1000, *points[r].value);
        // Decided after the point is added: the round that ran late still ends its own line, and
        // the next good one starts another.
        open = SkippedAfter(trend, r) == 0;
    }
    return runs;
}

std::string PointsText(const std::vector<Point>& run, bool steps) {
    std::string text;
    for (std::size_t k = 0; k < run.size(); ++k) {
        if (steps && k > 0) {
            // A state holds until the round that reads a new one, so a corner is added at the new
            // time and the old value: (0,1) and (1,2) become "0,1 1,1 1,2".
            text += Num(run[k].first) + "," + Num(run[k - 1].second) + " ";
        }
        text += Num(run[k].first) + "," + Num(run[k].second) + " ";
    }
    // A lone point as a line of no length: its round cap shows it as a dot.
    if (run.size() == 1) {
        text += text;
    }
    // Drops the trailing space. The run must not be empty; Runs opens one only when it has a point
    // to put in, and Thin keeps at least the first.
    text.pop_back();
    return text;
}

// span_s must be above zero, since XOf and Lines divide by it; TrendSvg sees to that.
struct Frame {
    double span_s;  // of the time axis
    double top;     // of this chart
};

double XOf(const Frame& frame, double seconds) {
    return LEFT + seconds / frame.span_s * PLOT_WIDTH;
}

double YOf(const Axis& axis, double value) {
    // SVG's y grows downward, so the axis is flipped: high lands on 0 and low on CHART_HEIGHT.
    return CHART_HEIGHT - (value - axis.low) / (axis.high - axis.low) * CHART_HEIGHT;
}

std::string Lines(const Frame& frame, const Axis& axis, const std::vector<std::vector<Point>>& runs,
                  bool steps) {
    // Counted over all runs, so a line broken into many short pieces is thinned as readily as an
    // unbroken one.
    std::size_t total = 0;
    for (const std::vector<Point>& run : runs) {
        total += run.size();
    }
    const double sx = PLOT_WIDTH / frame.span_s;
    const double sy = CHART_HEIGHT / (axis.high - axis.low);
    const std::string transform = "matrix(" + Num(sx) + " 0 0 " + Num(-sy) + " " + Num(LEFT) + " " +
                                  Num(CHART_HEIGHT + axis.low * sy) + ")";
    std::string text;
    for (const std::vector<Point>& run : runs) {
        // A stretch is 1/1612 of the span, half a unit of the plot's width; for an hour that is
        // about 2.2 s.
        const std::vector<Point> drawn =
            total > MOST_POINTS ? Thin(run, 2 * frame.span_s / MOST_POINTS) : run;
        // The points stay in seconds and values, where three decimals hold a millisecond exactly.
        // The transform scales the two directions unequally, and non-scaling-stroke keeps that
        // from distorting the line's thickness.
        text += "<polyline class=\"line" + std::string(steps ? " step" : "") + "\" transform=\"" + transform +
                "\" vector-effect=\"non-scaling-stroke\" points=\"" + PointsText(drawn, steps) + "\"/>\n";
    }
    return text;
}

// Full chart height, placed within the chart's group. The nested title is what a browser shows
// when the pointer rests on the band.
std::string Band(std::string_view cls, double x, double width, const std::string& title) {
    return "<rect class=\"" + std::string(cls) + "\" x=\"" + Num(x) + "\" y=\"0\" width=\"" + Num(width) +
           "\" height=\"" + Num(CHART_HEIGHT) + "\"><title>" + Escape(title) + "</title></rect>\n";
}

std::string_view MarkClass(Outcome outcome) {
    switch (outcome) {
        case Outcome::SUSPECT:
            return "suspect";
        case Outcome::INTERRUPTED:
        case Outcome::SKIPPED:
            return "unread";
        // Whatever is not named above is shown as failed, an outcome added later included.
        default:
            return "failed";
    }
}

std::string Marks(const Frame& frame, const std::vector<TrendPoint>& points,
                  const std::vector<int64_t>& elapsed) {
    // Four fifths of a round's share of the width, within limits: 100 rounds give about 6.4 units,
    // 10 rounds are held to 12, and 1000 are raised to 2 so that a single failure can still be
    // seen.
    const double width = std::clamp(0.8 * PLOT_WIDTH / static_cast<double>(points.size()), 2.0, 12.0);
    std::string text;
    for (std::size_t r = 0; r < points.size() && r < elapsed.size(); ++r) {
        if (Good(points[r])) {
            continue;
        }
        const Outcome outcome = points[r].outcome;
        // Centred on the round's time, so a band for the first round reaches a little left of the
        // plot.
        const double x = XOf(frame, static_cast<double>(elapsed[r]) / 1000) - width / 2;
        const std::string what = outcome == Outcome::INTERRUPTED ? "not read" : OutcomeName(outcome);
        text += Band(MarkClass(outcome), x, width, "round " + std::to_string(r + 1) + ": " + what);
    }
    return text;
}

// The rounds a slow one ran past read no gate: a band over the periods they were due in, so that the gap
// is not taken for a round that was read.
std::string Unread(const Frame& frame, const PollTrend& trend) {
    std::string text;
    const double period_s = static_cast<double>(trend.period_ms) / 1000;
    for (std::size_t r = 0; r < trend.elapsed_ms.size(); ++r) {
        const int64_t skipped = SkippedAfter(trend, r);
        if (skipped <= 0) {
            continue;
        }
        // The missed rounds were due one, two and more periods after this one; starting half a
        // period on centres the band over them. With a 1000 ms period, a round at 5 s and two
        // skipped, it covers 5.5 to 7.5 s, around 6 and 7.
        const double from = static_cast<double>(trend.elapsed_ms[r]) / 1000 + period_s / 2;
        const double x = XOf(frame, from);
        const double width = XOf(frame, from + static_cast<double>(skipped) * period_s) - x;
        text += Band("unread", x, width,
                     std::to_string(skipped) + (skipped == 1 ? " round" : " rounds") + " not read: round " +
                         std::to_string(r + 1) + " ran past the " + std::to_string(trend.period_ms) +
                         " ms period");
    }
    return text;
}

// Value lines get their labels here, lowered by 4 so that the text sits level with the line. Time
// lines get none: TimeLabels writes those once, under the last chart.
std::string Grid(const Frame& frame, const Axis& axis, const std::vector<Tick>& times) {
    std::string text;
    for (const Tick& tick : axis.ticks) {
        const std::string y = Num(YOf(axis, tick.at));
        text += "<line class=\"grid\" x1=\"" + Num(LEFT) + "\" x2=\"" + Num(LEFT + PLOT_WIDTH) + "\" y1=\"" +
                y + "\" y2=\"" + y + "\"/><text x=\"" + Num(LEFT - 6) + "\" y=\"" +
                Num(YOf(axis, tick.at) + 4) + "\" text-anchor=\"end\">" + Escape(tick.label) + "</text>\n";
    }
    for (const Tick& tick : times) {
        const std::string x = Num(XOf(frame, tick.at));
        text += "<line class=\"grid\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"0\" y2=\"" + Num(CHART_HEIGHT) +
                "\"/>\n";
    }
    return text;
}

// `g` must index both trend.gates and trend.points, as TrendSvg checks before it calls.
std::string Chart(const Frame& frame, const PollTrend& trend, std::size_t g, const std::vector<Tick>& times) {
    const Gate& gate = trend.gates[g];
    const GateKind& kind = KindOfGate(gate);
    const std::vector<TrendPoint>& points = trend.points[g];
    const bool state = kind.kind == ValueKind::WORDS;
    const Axis axis = state ? StateAxis(kind, points) : QuantityAxis(points);
    const std::string unit = state ? "" : std::string(kind.unit);
    std::string text = "<g class=\"chart\" id=\"chart-" + Escape(gate.text) + "\" data-gate=\"" +
                       Escape(gate.text) + "\" transform=\"translate(0," + Num(frame.top) + ")\">\n";
    text += "<text class=\"name\" x=\"" + Num(LEFT) + "\" y=\"-8\">" + Escape(gate.text) + "  " +
            Escape(kind.name) + (unit.empty() ? "" : ", " + Escape(unit)) + "</text>\n";
    if (!unit.empty()) {
        text += "<text class=\"unit\" text-anchor=\"middle\" transform=\"translate(16," +
                Num(CHART_HEIGHT / 2) + ") rotate(-90)\">" + Escape(unit) + "</text>\n";
    }
    // Later shapes cover earlier ones: the grid lies lowest, the bands tint it, the line stays
    // visible across them, and the frame closes over all.
    text += Grid(frame, axis, times) + Unread(frame, trend) + Marks(frame, points, trend.elapsed_ms) +
            Lines(frame, axis, Runs(trend, g), state);
    return text + "<rect class=\"frame\" x=\"" + Num(LEFT) + "\" y=\"0\" width=\"" + Num(PLOT_WIDTH) +
           "\" height=\"" + Num(CHART_HEIGHT) + "\"/>\n</g>\n";
}

std::string Heading(const PollTrend& trend) {
    const std::size_t rounds = trend.elapsed_ms.size();
    const std::string every =
        trend.period_ms > 0 ? ", every " + std::to_string(trend.period_ms) + " ms" : ", back to back";
    // The legend's squares use the same classes as the bands, so their colours cannot drift apart.
    // The time is cut after its seconds.
    return "<text class=\"heading\" x=\"" + Num(LEFT) + "\" y=\"22\">zorfr-cli poll on " +
           Escape(trend.port) + ": " + std::to_string(rounds) + " round" + (rounds == 1 ? "" : "s") +
           " from " + Escape(TextTime(trend.first).substr(0, 19)) + every + "</text>\n" +
           "<rect class=\"failed\" x=\"" + Num(LEFT) + "\" y=\"32\" width=\"10\" height=\"10\"/><text x=\"" +
           Num(LEFT + 14) + "\" y=\"41\">failed round</text><rect class=\"suspect\" x=\"" + Num(LEFT + 100) +
           "\" y=\"32\" width=\"10\" height=\"10\"/><text x=\"" + Num(LEFT + 114) +
           "\" y=\"41\">suspect round (a reply not well-formed)</text><rect class=\"unread\" x=\"" +
           Num(LEFT + 340) + "\" y=\"32\" width=\"10\" height=\"10\"/><text x=\"" + Num(LEFT + 354) +
           "\" y=\"41\">round not read</text>\n";
}

// Drawn outside the chart groups, so frame.top is added here and must be that of the last chart.
// The labels are only digits and colons and need no escaping.
std::string TimeLabels(const Frame& frame, const std::vector<Tick>& times) {
    std::string text;
    for (const Tick& tick : times) {
        text += "<text class=\"time\" x=\"" + Num(XOf(frame, tick.at)) + "\" y=\"" +
                Num(frame.top + CHART_HEIGHT + 16) + "\" text-anchor=\"middle\">" + tick.label + "</text>\n";
    }
    return text;
}

}  // namespace

std::string TrendSvg(const PollTrend& trend) {
    std::vector<std::size_t> charted;
    for (std::size_t g = 0; g < trend.gates.size() && g < trend.points.size(); ++g) {
        if (HasTrend(trend.gates[g])) {
            charted.push_back(g);
        }
    }
    const int64_t span_ms = trend.elapsed_ms.empty() ? 0 : trend.elapsed_ms.back();
    // A single round at time 0 has no span; one period, or at least a second, stands in so that
    // the scale has something to divide by.
    const int64_t shown_ms = span_ms > 0 ? span_ms : std::max<int64_t>(trend.period_ms, 1000);
    const std::vector<Tick> times = TimeTicks(trend.first, shown_ms);
    // With nothing to chart, room for one chart is still kept for the message. The gap after the
    // last chart is not needed, so two charts make 64 + 2 * 124 - 40 + 24 = 296 units.
    const std::size_t charts = std::max<std::size_t>(charted.size(), 1);
    const double height = TOP + static_cast<double>(charts) * (CHART_HEIGHT + CHART_GAP) - CHART_GAP + BOTTOM;
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        Num(WIDTH) + "\" height=\"" + Num(height) + "\" viewBox=\"0 0 " + Num(WIDTH) + " " + Num(height) +
        "\">\n" + STYLE + "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n" + Heading(trend);
    Frame frame{static_cast<double>(shown_ms) / 1000, TOP};
    for (const std::size_t g : charted) {
        text += Chart(frame, trend, g, times);
        frame.top += CHART_HEIGHT + CHART_GAP;
    }
    if (charted.empty()) {
        return text + "<text x=\"" + Num(LEFT) + "\" y=\"" + Num(TOP + 20) +
               "\">no quantity or state was polled: annunciators and set points have no "
               "trend</text>\n</svg>\n";
    }
    // The loop leaves the frame one place past the last chart; the labels need it back on that
    // chart.
    frame.top -= CHART_HEIGHT + CHART_GAP;
    return text + TimeLabels(frame, times) + "</svg>\n";
}

}  // namespace zorfr::cli
