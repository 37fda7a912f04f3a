// The tool's watch over the driver's line: how long it waits for a quiet line after a request, and what it
// hands the judgement; an interposer that only records the waits asked of it.
#include "tools/cli/line_watch.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/cli/line_script.h"
#include "tools/cli/report.h"

namespace zorfr::cli {
namespace {

using trace::LineCall;

class WaitRecorder : public trace::Interposer {
  public:
    const std::vector<std::string>& patched() const override { return names_; }
    double Now() const override { return now; }
    trace::QuietLine WaitForQuietLine(uint32_t quiet_ms, uint32_t limit_ms) override {
        waits.emplace_back(quiet_ms, limit_ms);
        return {true, static_cast<double>(quiet_ms), 0};
    }

    double now = 0;
    std::vector<std::pair<uint32_t, uint32_t>> waits;

  private:
    std::vector<std::string> names_;
};

constexpr uint32_t TIMEOUT_MS = 1000;

class Watched : public testing::Test {
  protected:
    Watched() : recorder_([this] { return line_.now; }, nullptr), watch_(recorder_, &line_) {
        watch_.set_timeout_ms(TIMEOUT_MS);
    }

    void Event(LineCall call, double at, std::string bytes = "", uint32_t count = 0) {
        line_.now = at;
        recorder_.OnLineEvent(test::Event(call, at, at, std::move(bytes), count));
    }
    // One attempt of #01PS sent at `sent`: its reply's bytes, whole or not, at `replied`.
    void Attempt(double sent, const std::string& reply, double replied) {
        Event(LineCall::CHECK, sent);
        Event(LineCall::WRITE, sent, "#01PS", 5);
        Event(LineCall::READ, replied, reply, 5);
    }

    WaitRecorder line_;
    trace::Recorder recorder_;
    LineWatch watch_;
};

TEST_F(Watched, AFirstTimeAnswerNeedsNoWait) {
    watch_.Begin("01P1");
    Attempt(20, "034\r\n", 30);
    const std::optional<judge::Judgement> j = watch_.End(RESULT_OK, {true});
    ASSERT_TRUE(j);
    EXPECT_EQ(j->verdict, judge::Verdict::GOOD);
    EXPECT_TRUE(line_.waits.empty());
}

TEST_F(Watched, ASilentPanelIsFollowedByAReplyTimeoutOfQuiet) {
    watch_.Begin("01P1");
    for (int k = 0; k < 4; ++k) {
        Attempt(20 + 1020 * k, "", 1020 + 1020 * k);
    }
    EXPECT_EQ(watch_.End(RESULT_FAILED, {})->verdict, judge::Verdict::FAILED);
    EXPECT_EQ(line_.waits, (std::vector<std::pair<uint32_t, uint32_t>>{{TIMEOUT_MS, 4 * TIMEOUT_MS}}));
}

// The reply that ended the request may be the silent attempt's, 1480 ms late: the second command's reply
// may come as late, after the request ended, so the line must stay quiet that much longer.
TEST_F(Watched, AReplyAfterASilentAttemptStretchesTheQuietWait) {
    watch_.Begin("01P1");
    Attempt(20, "", 1020);
    Attempt(1040, "034\r\n", 1500);
    watch_.End(RESULT_OK, {true});
    ASSERT_EQ(line_.waits.size(), 1u);
    EXPECT_EQ(line_.waits[0].first, TIMEOUT_MS + 1480);
}

TEST(Unwatched, GivesNoJudgement) {
    LineWatch watch;
    watch.Begin("01P1");
    EXPECT_FALSE(watch.End(RESULT_OK, {true}));
    EXPECT_FALSE(watch.Settle());
}

}  // namespace
}  // namespace zorfr::cli
