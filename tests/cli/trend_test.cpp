// The trend's SVG read back as XML: well-formed, a chart per quantity and state, and each line's points
// the values polled, round by round.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/cli/fakes.h"
#include "tests/cli/xml_reader.h"
#include "tools/cli/output/svg.h"
#include "tools/cli/report/tally.h"

namespace zorfr::cli {
namespace {

using test::Reading;
using test::XmlElement;
using Point = std::pair<double, double>;

constexpr std::optional<int16_t> NONE = std::nullopt;
constexpr int16_t SUSPECT = -1;  // in a table of values: a reading judged not well-formed

// A trend of rounds 500 ms apart: a value per gate and round, NONE for a failed read. `skipped` gives, by
// round, the due times it ran past (none when empty).
PollTrend TrendOf(const std::vector<std::string>& gates,
                  const std::vector<std::vector<std::optional<int16_t>>>& rounds, std::string port = "COM3",
                  const std::vector<int64_t>& skipped = {}) {
    PollTrend trend;
    trend.port = std::move(port);
    int64_t elapsed_ms = 0;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        const int64_t passed = r < skipped.size() ? skipped[r] : 0;
        PollRound round{static_cast<int>(r + 1),
                        {2026, 12, 18, 21, 16, 12, 345, 60},
                        {.period_ms = 500,
                         .elapsed_ms = elapsed_ms,
                         .late_ms = 0,
                         .took_ms = 20,
                         .overran = passed > 0,
                         .overruns = 0,
                         .skipped = passed},
                        {},
                        ""};
        elapsed_ms += 500 * (1 + passed);
        for (std::size_t g = 0; g < gates.size(); ++g) {
            const std::optional<int16_t> value = rounds[r][g];
            GateReading reading = Reading(gates[g], value ? RESULT_OK : RESULT_FAILED, value);
            if (value == SUSPECT) {
                reading = Reading(gates[g], RESULT_OK, 99, "junk before the reply");
            }
            round.gates.push_back({reading});
        }
        Append(trend, round);
    }
    return trend;
}

XmlElement Parsed(const PollTrend& trend) {
    std::string error;
    const XmlElement svg = test::ParseXml(TrendSvg(trend), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(svg.name, "svg");
    EXPECT_EQ(svg.Attribute("xmlns"), "http://www.w3.org/2000/svg");
    return svg;
}

std::vector<const XmlElement*> All(const XmlElement& root, const std::string& name,
                                   const std::string& cls = "") {
    std::vector<const XmlElement*> found;
    root.Find(
        [&](const XmlElement& e) {
            return e.name == name && (cls.empty() || e.Attribute("class").rfind(cls, 0) == 0);
        },
        found);
    return found;
}

const XmlElement& Chart(const XmlElement& svg, const std::string& gate) {
    for (const XmlElement* chart : All(svg, "g", "chart")) {
        if (chart->Attribute("data-gate") == gate) {
            return *chart;
        }
    }
    ADD_FAILURE() << "no chart of " << gate;
    static const XmlElement none;
    return none;
}

// A line's points, a point repeated in a row once (a lone point is drawn as a line of no length).
std::vector<Point> PointsOf(const XmlElement& line) {
    std::vector<Point> points;
    std::istringstream in(line.Attribute("points"));
    for (std::string pair; in >> pair;) {
        const std::size_t comma = pair.find(',');
        const Point point{std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))};
        if (points.empty() || points.back() != point) {
            points.push_back(point);
        }
    }
    return points;
}

std::vector<std::vector<Point>> Lines(const XmlElement& chart) {
    std::vector<std::vector<Point>> lines;
    for (const XmlElement* line : All(chart, "polyline", "line")) {
        lines.push_back(PointsOf(*line));
    }
    return lines;
}

// Where the line's transform puts a point on the page.
Point OnPage(const XmlElement& line, const Point& point) {
    double m[6];
    std::istringstream in(line.Attribute("transform").substr(std::string("matrix(").size()));
    for (double& v : m) {
        in >> v;
    }
    return {m[0] * point.first + m[2] * point.second + m[4], m[1] * point.first + m[3] * point.second + m[5]};
}

std::vector<std::string> Texts(const XmlElement& root, const std::string& cls = "") {
    std::vector<std::string> texts;
    for (const XmlElement* text : All(root, "text", cls)) {
        texts.push_back(text->text);
    }
    return texts;
}

const std::vector<std::string> GATES = {"05T2", "05I3", "05A1", "05P1"};
const std::vector<std::vector<std::optional<int16_t>>> ROUNDS = {{150, 0, 0x3F, 34},     {152, 1, 0x3F, 34},
                                                                 {NONE, 1, 0x3E, 35},    {156, 2, 0x3E, NONE},
                                                                 {SUSPECT, 2, 0x3E, 36}, {160, 1, 0x3F, 36}};

TEST(Trend, EachQuantityIsALineThroughItsValuesBrokenWhereARoundHadNone) {
    const XmlElement svg = Parsed(TrendOf(GATES, ROUNDS));
    EXPECT_EQ(Lines(Chart(svg, "05T2")),
              (std::vector<std::vector<Point>>{{{0, 150}, {0.5, 152}}, {{1.5, 156}}, {{2.5, 160}}}));
    EXPECT_EQ(Lines(Chart(svg, "05P1")),
              (std::vector<std::vector<Point>>{{{0, 34}, {0.5, 34}, {1, 35}}, {{2, 36}, {2.5, 36}}}));
    // Failed and suspect rounds are marked where they were.
    const std::vector<const XmlElement*> failed = All(Chart(svg, "05T2"), "rect", "failed");
    const std::vector<const XmlElement*> suspect = All(Chart(svg, "05T2"), "rect", "suspect");
    ASSERT_EQ(failed.size(), 1u);
    ASSERT_EQ(suspect.size(), 1u);
    EXPECT_EQ(failed[0]->children.at(0).text, "round 3: failed");
    EXPECT_EQ(suspect[0]->children.at(0).text, "round 5: suspect");
    EXPECT_LT(std::stod(failed[0]->Attribute("x")), std::stod(suspect[0]->Attribute("x")));
    // The unit is on the axis.
    EXPECT_EQ(Texts(Chart(svg, "05T2"), "unit"), std::vector<std::string>{"deg"});
}

TEST(Trend, LinesFillTheirFrameOnTheSharedTimeAxis) {
    const XmlElement svg = Parsed(TrendOf(GATES, ROUNDS));
    for (const std::string gate : {"05T2", "05P1", "05I3"}) {
        const XmlElement& chart = Chart(svg, gate);
        const XmlElement& frame = *All(chart, "rect", "frame").at(0);
        const double left = std::stod(frame.Attribute("x"));
        const double right = left + std::stod(frame.Attribute("width"));
        const double bottom = std::stod(frame.Attribute("height"));
        const std::vector<const XmlElement*> lines = All(chart, "polyline", "line");
        ASSERT_FALSE(lines.empty()) << gate;
        EXPECT_NEAR(OnPage(*lines.front(), PointsOf(*lines.front()).front()).first, left, 1e-3) << gate;
        EXPECT_NEAR(OnPage(*lines.back(), PointsOf(*lines.back()).back()).first, right, 1e-3) << gate;
        for (const XmlElement* line : lines) {
            for (const Point& point : PointsOf(*line)) {
                const Point page = OnPage(*line, point);
                EXPECT_GE(page.second, -1e-6) << gate;
                EXPECT_LE(page.second, bottom + 1e-6) << gate;
            }
        }
    }
    // The time axis is labelled under the last chart, on whole seconds of the clock.
    EXPECT_EQ(Texts(svg, "time"), (std::vector<std::string>{"21:16:13", "21:16:14"}));
}

TEST(Trend, StatesAreStepLinesWithTheirMeaningsAndMasksHaveNoChart) {
    const XmlElement svg = Parsed(TrendOf(GATES, ROUNDS));
    const XmlElement& chart = Chart(svg, "05I3");
    const std::vector<const XmlElement*> lines = All(chart, "polyline", "line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Attribute("class"), "line step");
    // Each round's value holds from its start to the next round's.
    EXPECT_EQ(PointsOf(*lines[0]),
              (std::vector<Point>{
                  {0, 0}, {0.5, 0}, {0.5, 1}, {1, 1}, {1.5, 1}, {1.5, 2}, {2, 2}, {2.5, 2}, {2.5, 1}}));
    const std::vector<std::string> ticks = Texts(chart);
    for (const std::string word : {"off", "running", "delay-recycle"}) {
        EXPECT_NE(std::find(ticks.begin(), ticks.end(), word), ticks.end()) << word;
    }
    EXPECT_EQ(All(svg, "g", "chart").size(), 3u);  // 05A1 is a mask of positions, not a trend
}

TEST(Trend, AVeryLongPollKeepsEachStretchsExtremes) {
    std::vector<std::vector<std::optional<int16_t>>> rounds;
    for (int r = 0; r < 20000; ++r) {
        rounds.push_back(
            {static_cast<int16_t>(150 + std::lround(20 * std::sin(r / 300.0)) + (r == 12345 ? 40 : 0))});
    }
    const XmlElement svg = Parsed(TrendOf({"05T2"}, rounds));
    const std::vector<std::vector<Point>> lines = Lines(Chart(svg, "05T2"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0].size(), 8000u);
    const auto highest = std::max_element(lines[0].begin(), lines[0].end(),
                                          [](const Point& a, const Point& b) { return a.second < b.second; });
    EXPECT_EQ(*highest, (Point{12345 * 0.5, 150 + std::lround(20 * std::sin(12345 / 300.0)) + 40}));
    EXPECT_EQ(lines[0].front(), (Point{0, 150}));
    EXPECT_EQ(lines[0].back().first, 19999 * 0.5);
}

// A round that ran past its successors' due times leaves rounds in which no gate was read: marked in every
// chart over the periods they were due in, and no line drawn across them as if they had been read.
TEST(Trend, RoundsASlowOneRanPastAreMarkedNotBridged) {
    const XmlElement svg =
        Parsed(TrendOf({"05T2", "05I3"}, {{150, 1}, {152, 1}, {154, 2}, {156, 2}}, "COM3", {0, 2, 0, 0}));
    EXPECT_EQ(Lines(Chart(svg, "05T2")),
              (std::vector<std::vector<Point>>{{{0, 150}, {0.5, 152}}, {{2, 154}, {2.5, 156}}}));
    EXPECT_EQ(Lines(Chart(svg, "05I3")),
              (std::vector<std::vector<Point>>{{{0, 1}, {0.5, 1}}, {{2, 2}, {2.5, 2}}}));
    for (const std::string gate : {"05T2", "05I3"}) {
        const XmlElement& chart = Chart(svg, gate);
        const std::vector<const XmlElement*> unread = All(chart, "rect", "unread");
        ASSERT_EQ(unread.size(), 1u) << gate;
        EXPECT_EQ(unread[0]->children.at(0).text, "2 rounds not read: round 2 ran past the 500 ms period");
        // Over the two periods due at 1 s and 1.5 s, on the frame's time axis (2.5 s wide).
        const XmlElement& frame = *All(chart, "rect", "frame").at(0);
        const double left = std::stod(frame.Attribute("x"));
        const double per_s = std::stod(frame.Attribute("width")) / 2.5;
        EXPECT_NEAR(std::stod(unread[0]->Attribute("x")), left + 0.75 * per_s, 1e-2) << gate;
        EXPECT_NEAR(std::stod(unread[0]->Attribute("width")), 1.0 * per_s, 1e-2) << gate;
    }
    EXPECT_EQ(All(Parsed(TrendOf(GATES, ROUNDS)), "rect", "unread").size(), 1u);  // the legend's alone
}

TEST(Trend, TextIsEscapedAndAPollWithoutRoundsStillDraws) {
    Parsed(TrendOf(GATES, ROUNDS, "COM3 & <x>"));
    const XmlElement svg = Parsed(TrendOf(GATES, {}));
    EXPECT_TRUE(All(svg, "polyline").empty());
}

}  // namespace
}  // namespace zorfr::cli
