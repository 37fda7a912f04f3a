// The tool's watch over the driver's line: what it waits for after a request before the next command, how
// long, what it says, and what it hands the judgement; on a line of scripted arrivals whose clock moves only
// while the watch waits.
#include "tools/judged_call/line_watch.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "host/records.h"
#include "tests/support/line_script.h"
#include "tools/judged_call/judged_call.h"

namespace zorfr::judged_call {
namespace {

using judged_call::LineWatch;

using trace::LineCall;

class ScriptedLine : public interposer::Interposer {
  public:
    explicit ScriptedLine(trace::LineListener& listener) : listener_(listener) {}

    const std::vector<std::string>& patched() const override { return names_; }
    double Now() const override { return now; }
    uint32_t Waiting() override { return !arrivals.empty() && arrivals.begin()->first <= now ? 1 : 0; }
    interposer::QuietLine WaitUntil(uint32_t limit_ms, uint32_t quiet_ms, const std::function<bool()>& done,
                                    interposer::Awaited awaited) override {
        const double start = now;
        double last = now;
        bool quiet = false;
        while (!(quiet = done() && now - last >= quiet_ms) && now - start < limit_ms) {
            now += 1;
            while (!arrivals.empty() && arrivals.begin()->first <= now) {
                trace::LineEvent event = test::Event(LineCall::READ, now, now, arrivals.begin()->second, 0);
                event.by_tool = true;
                listener_.OnLineEvent(event);
                arrivals.erase(arrivals.begin());
                last = now;
            }
        }
        waited.push_back({now - start, awaited});
        trace::LineEvent settled = test::Event(LineCall::SETTLED, start, now);
        settled.ok = quiet;
        settled.count = static_cast<uint32_t>(awaited);
        listener_.OnLineEvent(settled);
        return {quiet, now - start, 0};
    }

    double now = 0;
    std::multimap<double, std::string> arrivals;  // bytes that come at a time
    std::vector<std::pair<double, interposer::Awaited>> waited;

  private:
    trace::LineListener& listener_;
    std::vector<std::string> names_;
};

constexpr int32_t TIMEOUT_MS = 200;

class Watched : public testing::Test {
  protected:
    Watched()
        : recorder_([this] { return line_.now; }, nullptr), line_(recorder_), watch_(recorder_, &line_) {
        watch_.set_timeout_ms(TIMEOUT_MS);
        watch_.set_horizon_ms(2000);
        watch_.set_notice([this](const std::string& text) { said_.push_back(text); });
    }

    void Event(LineCall call, double at, std::string bytes = "", uint32_t count = 0) {
        line_.now = at;
        trace::LineEvent event = test::Event(call, at, at, std::move(bytes), count);
        event.timeout_ms = TIMEOUT_MS;
        recorder_.OnLineEvent(event);
    }
    // A read of `command` with four attempts at most: each attempt's reply, whole or not ("" for none).
    std::optional<judge::Judgement> Read(const std::string& label, const std::string& command,
                                         const std::vector<std::string>& replies, LineWatch::Next next) {
        watch_.Begin(label);
        const std::size_t length = judge::ShapeOf(command)->length;
        for (const std::string& reply : replies) {
            Event(LineCall::CHECK, line_.now + 1);
            Event(LineCall::WRITE, line_.now, command, static_cast<uint32_t>(command.size()));
            Event(LineCall::READ, line_.now + (reply.size() == length ? 2 : TIMEOUT_MS), reply,
                  static_cast<uint32_t>(length));
        }
        const bool whole = !replies.empty() && replies.back().size() == length;
        return watch_.End(whole ? RESULT_OK : RESULT_FAILED, {whole}, next);
    }

    trace::Recorder recorder_;
    ScriptedLine line_;
    LineWatch watch_;
    std::vector<std::string> said_;
};

const std::vector<std::string> SILENT = {"", "", "", ""};

TEST_F(Watched, AnAnswerOnAQuietLineNeedsNoWait) {
    const std::optional<judge::Judgement> j = Read("01P1", "#01PS", {"034\r\n"}, LineWatch::Next::MORE);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->verdict, judge::Verdict::GOOD);
    EXPECT_TRUE(line_.waited.empty());
    EXPECT_EQ(watch_.TakeWaitedMs(), 0);
}

// The late replies pay what the silent attempts owe: the wait ends when the last has come, and the reading
// says how late the panel is.
TEST_F(Watched, BeforeTheNextCommandALateReplyIsWaitedForUntilItComes) {
    for (double at : {1520.0, 1720.0, 1920.0, 2120.0}) {
        line_.arrivals.emplace(at, "166\r\n");
    }
    const std::optional<judge::Judgement> j = Read("06T2", "#06TD", SILENT, LineWatch::Next::MORE);
    EXPECT_EQ(j->verdict, judge::Verdict::FAILED);
    EXPECT_EQ(j->late_ms.value_or(0), 1519);
    ASSERT_EQ(said_.size(), 1u);
    EXPECT_EQ(said_[0].substr(0, 11), "waiting up ");
    EXPECT_NE(said_[0].find(" ms for a late reply from panel 06"), std::string::npos) << said_[0];
    EXPECT_GE(line_.now, 2120);
    EXPECT_LT(line_.now, 2200) << "the wait ends once every reply owed has come";
    EXPECT_GT(watch_.TakeWaitedMs(), 1000);
    // Nothing is owed any more: the next gate's reply is its own.
    EXPECT_EQ(Read("05T2", "#05TD", {"177\r\n"}, LineWatch::Next::LAST)->verdict, judge::Verdict::GOOD);
}

// What already waits behind the reply the driver took is read before the reading is judged: here another
// panel's late reply came first, and the command's own right behind it.
TEST_F(Watched, BytesBehindTheReplyTakenAreReadFirst) {
    line_.arrivals.emplace(2, "142\r\n");
    const std::optional<judge::Judgement> j = Read("07I6", "#07A", {"108\r\n"}, LineWatch::Next::MORE);
    EXPECT_EQ(j->verdict, judge::Verdict::SUSPECT);
    EXPECT_EQ(j->findings.front().problem, judge::Problem::TWO_REPLIES);
}

// A panel that is not there costs its horizon once; then it is known absent, and costs only its tries.
TEST_F(Watched, AnAbsentPanelIsWaitedForOnce) {
    Read("07T2", "#07TD", SILENT, LineWatch::Next::MORE);
    const double first = watch_.TakeWaitedMs();
    EXPECT_GT(first, 1000);
    EXPECT_EQ(said_.size(), 1u);
    const std::size_t waits = line_.waited.size();
    EXPECT_EQ(Read("07T2", "#07TD", SILENT, LineWatch::Next::MORE)->Reason(), "no answer (4 tries)");
    EXPECT_EQ(line_.waited.size(), waits) << "no wait at all for an absent panel";
    EXPECT_EQ(watch_.TakeWaitedMs(), 0);
    EXPECT_EQ(Read("05T2", "#05TD", {"177\r\n"}, LineWatch::Next::MORE)->verdict, judge::Verdict::GOOD);
}

// The run ends with replies owed: they are waited for (or their horizon), said, so that the next run on the
// line cannot take them; one that comes then makes the reading say how late the panel is.
TEST_F(Watched, TheLastCommandsOwedRepliesAreWaitedForBeforeTheRunEnds) {
    Read("07T2", "#07TD", SILENT, LineWatch::Next::LAST);
    ASSERT_EQ(said_.size(), 1u);
    EXPECT_NE(said_[0].find("ms for panel 07's late reply, so that the next run on this line cannot take it"),
              std::string::npos)
        << said_[0];
    EXPECT_GE(line_.now, 2000 + 3 * TIMEOUT_MS) << "the last attempt's horizon";

    line_.arrivals.emplace(line_.now + 1500, "166\r\n");
    const std::optional<judge::Judgement> j = Read("06T2", "#06TD", SILENT, LineWatch::Next::LAST);
    EXPECT_EQ(j->verdict, judge::Verdict::FAILED);
    EXPECT_NE(j->Reason().find("the panel answers late"), std::string::npos) << j->Reason();
}

// A silent panel, then the same panel answering late: the late reply's wait is counted, whichever wait read
// it (the quiet line after the request too).
TEST_F(Watched, EveryWaitForALateReplyCounts) {
    line_.arrivals.emplace(606, "166\r\n");
    line_.arrivals.emplace(807, "166\r\n");
    Read("06T2", "#06TD", {"", "", "166\r\n"}, LineWatch::Next::MORE);
    EXPECT_GE(watch_.TakeWaitedMs(), 400);
    EXPECT_GE(line_.now, 807);
}

// A panel seen late is late again when it is silent, not absent: it is waited for every time.
TEST_F(Watched, APanelSeenLateIsNotTakenAsAbsent) {
    for (double at : {1520.0, 1720.0, 1920.0, 2120.0}) {
        line_.arrivals.emplace(at, "166\r\n");
    }
    Read("06T2", "#06TD", SILENT, LineWatch::Next::MORE);
    Read("06T2", "#06TD", SILENT, LineWatch::Next::MORE);
    const std::size_t waits = line_.waited.size();
    const std::optional<judge::Judgement> j = Read("06T2", "#06TD", SILENT, LineWatch::Next::MORE);
    EXPECT_GT(line_.waited.size(), waits);
    EXPECT_NE(j->Reason().find("answers late"), std::string::npos) << j->Reason();
}

// A debt that ran out unpaid leaves its shape doubtful: a reading of that shape is trusted only once its
// reply window has passed with no second reply behind the one taken (a reply later than the horizon landed
// first, its own came after). On a line that showed nothing of the kind, no look and no wait.
TEST_F(Watched, ADoubtfulLineLooksForASecondReplyBeforeItTrustsOne) {
    Read("09P4", "#09PF", {"", "383\r\n"}, LineWatch::Next::MORE);  // attempt 1's reply never comes
    const std::size_t waits = line_.waited.size();
    line_.arrivals.emplace(line_.now + 150, "331\r\n");
    const std::optional<judge::Judgement> doubtful =
        Read("04P2", "#04PD", {"383\r\n"}, LineWatch::Next::MORE);
    EXPECT_EQ(doubtful->verdict, judge::Verdict::SUSPECT);
    EXPECT_EQ(doubtful->findings.front().problem, judge::Problem::TWO_REPLIES);
    EXPECT_GT(line_.waited.size(), waits);

    Watched::SetUp();
    LineWatch clean(recorder_, &line_);
    clean.set_timeout_ms(TIMEOUT_MS);
    const std::size_t before = line_.waited.size();
    clean.Begin("04P2");
    Event(LineCall::CHECK, line_.now + 1);
    Event(LineCall::WRITE, line_.now, "#04PD", 5);
    Event(LineCall::READ, line_.now + 2, "331\r\n", 5);
    EXPECT_EQ(clean.End(RESULT_OK, {true}, LineWatch::Next::MORE)->verdict, judge::Verdict::GOOD);
    EXPECT_EQ(line_.waited.size(), before);
}

// A reading shown before the next command's trace can tell (a poll round's last, a run's last) whose reply
// came sooner than its panel has ever answered may be another's landing just ahead of its own: it is looked
// behind. One in the panel's usual time, or one the next command follows, costs nothing.
TEST_F(Watched, AShownReadingSoonerThanItsPanelAnswersIsLookedBehind) {
    struct Shown {
        const char* name;
        LineWatch::Next next;
        double after_ms;
        judge::Verdict verdict;
        bool looked;
    };
    for (const Shown& c :
         {Shown{"shown, sooner", LineWatch::Next::SHOWN, 140, judge::Verdict::SUSPECT, true},
          Shown{"the run's last, sooner", LineWatch::Next::LAST, 140, judge::Verdict::SUSPECT, true},
          Shown{"a command follows", LineWatch::Next::MORE, 140, judge::Verdict::GOOD, false},
          Shown{"shown, in its time", LineWatch::Next::SHOWN, 151, judge::Verdict::GOOD, false}}) {
        Watched::SetUp();
        LineWatch watch(recorder_, &line_);
        watch.set_timeout_ms(TIMEOUT_MS);
        const auto read = [&](double after_ms, LineWatch::Next next) {
            watch.Begin("06T2");
            Event(LineCall::CHECK, line_.now + 1);
            Event(LineCall::WRITE, line_.now, "#06TD", 5);
            const double sent = line_.now;
            if (after_ms < 150) {
                line_.arrivals.emplace(sent + 151, "266\r\n");  // its own, behind another's
            }
            Event(LineCall::READ, sent + after_ms, after_ms < 150 ? "344\r\n" : "266\r\n", 5);
            return watch.End(RESULT_OK, {true}, next);
        };
        read(150, LineWatch::Next::MORE);
        const std::size_t waits = line_.waited.size();
        const std::optional<judge::Judgement> j = read(c.after_ms, c.next);
        EXPECT_EQ(j->verdict, c.verdict) << c.name << ": " << j->Reason();
        EXPECT_EQ(line_.waited.size() > waits, c.looked) << c.name;
        line_.arrivals.clear();
    }
}

// A scan passes over a number that does not answer: it would cost each a horizon.
TEST_F(Watched, AScanTakesASilentPanelForAbsentAtOnce) {
    watch_.set_brief_absence(true);
    Read("02I1", "#02I", SILENT, LineWatch::Next::MORE);
    EXPECT_NEAR(watch_.TakeWaitedMs(), TIMEOUT_MS, 2) << "a quiet line after it, no horizon";
    EXPECT_TRUE(said_.empty());
    // Its late reply, landing in the next panel's read, is then its own again: the panel is looked at again.
    line_.arrivals.emplace(line_.now + 30, "090RRRN340\r\n");
    Read("03I1", "#03I", {"090RRRN340\r\n"}, LineWatch::Next::MORE);
    watch_.WaitForAll();
    const std::map<std::string, double> late = watch_.TakeLatePanels();
    EXPECT_EQ(late.count("02"), 1u);
}

// The run's first reply, whole sooner than the line can carry it, may have been on its way before: the line
// is watched a little longer, and what came then has it read again.
TEST_F(Watched, TheRunsFirstRequestIsReadAgainWhenTheLineWasNotQuiet) {
    trace::LineEvent setup = test::Event(LineCall::SET_STATE, 0, 0);
    setup.setup = {9600, 8, 2, 0};
    recorder_.OnLineEvent(setup);
    line_.arrivals.emplace(40, "034\r\n");  // the command's own reply, behind a stray one
    Read("01P1", "#01PS", {"031\r\n"}, LineWatch::Next::MORE);
    EXPECT_TRUE(watch_.busy_start());
    watch_.WaitForQuietStart();
    EXPECT_FALSE(Read("01P1", "#01PS", {"034\r\n"}, LineWatch::Next::MORE)->findings.size() > 1);
    EXPECT_FALSE(watch_.busy_start());

    // Later in the run, nothing of the kind.
    Read("01P2", "#01PD", {"152\r\n"}, LineWatch::Next::MORE);
    EXPECT_FALSE(watch_.busy_start());
}

// Answered only after a silent try: the answers may be an earlier run's late ones. The request is made again
// once a horizon has passed since the run began, on a quiet line.
TEST_F(Watched, TheRunsFirstRequestAnsweredOnARetryIsReadAgainAfterAHorizon) {
    Read("01P1", "#01PS", {"", "034\r\n"}, LineWatch::Next::MORE);
    EXPECT_TRUE(watch_.busy_start());
    watch_.WaitForQuietStart();
    EXPECT_GE(line_.now, 2000);
    EXPECT_EQ(Read("01P1", "#01PS", {"031\r\n"}, LineWatch::Next::MORE)->verdict, judge::Verdict::GOOD);
}

// The judged call both tools make: the run's first read on a busy line is made again once the line is
// quiet, its first judgement kept; a write on such a line goes out once all the same.
class JudgedCall : public Watched {
  protected:
    JudgedCall() {
        trace::LineEvent setup = test::Event(LineCall::SET_STATE, 0, 0);
        setup.setup = {9600, 8, 2, 0};
        recorder_.OnLineEvent(setup);
    }

    // One attempt whose reply comes whole at once: sooner than the line can carry it, on the run's first.
    judged_call::CallOutcome Attempt(const std::string& command, const std::string& reply,
                                     std::vector<bool> stored, const std::string& discarded = "") {
        ++calls_;
        Event(LineCall::CHECK, line_.now + 1, "", static_cast<uint32_t>(discarded.size()));
        if (!discarded.empty()) {
            Event(LineCall::READ, line_.now, discarded, 512);
        }
        Event(LineCall::WRITE, line_.now, command, static_cast<uint32_t>(command.size()));
        Event(LineCall::READ, line_.now + 2, reply, static_cast<uint32_t>(reply.size()));
        return {RESULT_OK, std::move(stored)};
    }

    std::size_t calls_ = 0;
};

TEST_F(JudgedCall, MakesABusyFirstReadAgain) {
    line_.arrivals.emplace(40, "034\r\n");
    const std::vector<std::string> replies = {"031\r\n", "034\r\n"};
    const judged_call::Judged read = judged_call::JudgeRead(
        watch_, "01P1", LineWatch::Next::MORE, [&] { return Attempt("#01PS", replies[calls_], {true}); });
    EXPECT_EQ(calls_, 2u);
    EXPECT_EQ(read.first_tries.size(), 1u);
    ASSERT_TRUE(read.how);
    EXPECT_EQ(read.how->verdict, judge::Verdict::GOOD);
}

// A panel taken as absent answers: its read is made again on a quiet line, and that answer taken when it is
// the first one again. What the first try's purge showed of the reading before still revises that one.
TEST_F(JudgedCall, MakesAnAbsentPanelsFirstAnsweredReadAgain) {
    struct Again {
        const char* name;
        std::string reply;
        judge::Verdict verdict;
    };
    for (const Again& c : {Again{"the same answer", "166\r\n", judge::Verdict::GOOD},
                           Again{"another answer", "177\r\n", judge::Verdict::SUSPECT}}) {
        Read("07T2", "#07TD", SILENT, LineWatch::Next::MORE);  // taken as absent once its horizon passed
        calls_ = 0;
        judged_call::JudgeRead(watch_, "05T2", LineWatch::Next::MORE,
                               [&] { return Attempt("#05TD", "185\r\n", {true}); });
        watch_.TakeRevision();
        const judged_call::Judged read = judged_call::JudgeRead(watch_, "07T2", LineWatch::Next::MORE, [&] {
            return calls_ == 1 ? Attempt("#07TD", "166\r\n", {true}, "188\r\n")
                               : Attempt("#07TD", c.reply, {true});
        });
        EXPECT_EQ(calls_, 3u) << c.name;
        ASSERT_EQ(read.first_tries.size(), 1u) << c.name;
        EXPECT_EQ(read.first_tries.front().findings.front().problem, judge::Problem::REAPPEARED) << c.name;
        ASSERT_TRUE(read.how);
        EXPECT_EQ(read.how->verdict, c.verdict) << c.name << ": " << read.how->Reason();
        const std::optional<judge::Finding> revision = watch_.TakeRevision();
        ASSERT_TRUE(revision) << c.name;
        EXPECT_EQ(revision->problem, judge::Problem::TWO_REPLIES);
    }
}

TEST_F(JudgedCall, SendsAWriteOnceOnABusyLine) {
    line_.arrivals.emplace(40, "A01\r\n");
    const judged_call::Judged write = judged_call::JudgeCall(
        watch_, "01R", LineWatch::Next::MORE, [&] { return Attempt("#01R01", "A01\r\n", {}); });
    EXPECT_TRUE(watch_.busy_start());
    EXPECT_EQ(calls_, 1u);
    EXPECT_TRUE(write.first_tries.empty());
}

// Nothing came at all: nothing to have taken for an earlier run's.
TEST_F(Watched, TheRunsFirstRequestLeftSilentIsNotMadeAgain) {
    Read("07T2", "#07TD", SILENT, LineWatch::Next::MORE);
    EXPECT_FALSE(watch_.busy_start());
}

TEST_F(Watched, AQuietStartIsTakenAsItIs) {
    const std::optional<judge::Judgement> j = Read("01P1", "#01PS", {"034\r\n"}, LineWatch::Next::MORE);
    EXPECT_FALSE(watch_.busy_start());
    EXPECT_EQ(j->verdict, judge::Verdict::GOOD);
}

TEST(Unwatched, GivesNoJudgement) {
    LineWatch watch;
    watch.Begin("01P1");
    EXPECT_FALSE(watch.End(RESULT_OK, {true}));
    watch.WaitForAll();
    EXPECT_FALSE(watch.busy_start());
}

}  // namespace
}  // namespace zorfr::judged_call
