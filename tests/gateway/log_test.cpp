// The gateway's log under a flood: repeats from a client folded into a count, the file rotated by size
// and count, so neither the console nor the disk fills whatever the clients do.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/gateway/fakes.h"
#include "tools/gateway/core/folding_log.h"
#include "tools/gateway/core/event_lines.h"
#include "tools/gateway/core/rotating_file.h"

namespace zorfr::gateway::test {
namespace {

Event Disconnected(const std::string& from) {
    return {"client", from + ":5000 disconnected: not Modbus TCP", {}, false, "disconnected", from};
}

TEST(FoldingLog, RepeatsFromAClientBecomeACount) {
    FakeClock clock;
    KeptLog kept;
    FoldingLog log(kept, clock.Function());
    for (int k = 0; k < 1204; ++k) {
        log.Log(Disconnected("127.0.0.2"));
        clock.now += 5;
    }
    log.Log(Disconnected("10.0.0.9"));
    log.Log({"write", "panel 05: start from 127.0.0.2:5000 acknowledged", {}});
    log.Log({"write", "panel 05: start from 127.0.0.2:5000 acknowledged", {}});
    EXPECT_EQ(kept.events.size(), 4u);  // one of each client, both writes
    clock.now += 4000;                  // 10 s after the first
    log.Tick();
    ASSERT_EQ(kept.events.size(), 5u);
    EXPECT_EQ(kept.events.back().text, "1,203 more like this from 127.0.0.2 in the last 10 s (disconnected)");
    EXPECT_EQ(kept.events.back().fields["count"], 1203);
    EXPECT_EQ(kept.events.back().kind, "client");
    log.Log(Disconnected("127.0.0.2"));  // a new window: told again
    log.Log(Disconnected("127.0.0.2"));
    EXPECT_EQ(kept.events.size(), 6u);
    log.Flush();
    EXPECT_EQ(kept.events.back().text, "1 more like this from 127.0.0.2 in the last 0 s (disconnected)");
}

TEST(FoldingLog, BeyondTheClientsToldApartTheRestAreFoldedTogether) {
    FakeClock clock;
    KeptLog kept;
    FoldingLog log(kept, clock.Function());
    for (std::size_t k = 0; k < FoldingLog::MOST_SOURCES + 50; ++k) {
        for (int again = 0; again < 2; ++again) {
            log.Log(Disconnected("10.0." + std::to_string(k / 250) + "." + std::to_string(k % 250)));
        }
    }
    EXPECT_EQ(kept.events.size(), FoldingLog::MOST_SOURCES + 1);
    clock.now += FoldingLog::WINDOW_MS;
    log.Tick();
    EXPECT_TRUE(kept.Has("client", "99 more like this from other addresses in the last 10 s"));
}

class LogFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("zorfr-log-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        path = (folder / "events.jsonl").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Read(const std::string& file) const {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path folder;
    std::string path;
};

TEST_F(LogFiles, RotateBySizeAndCount) {
    RotatingFile file(path, {100, 3});
    ASSERT_EQ(file.Open(), "");
    for (int k = 0; k < 10; ++k) {
        char line[32];
        std::snprintf(line, sizeof line, "line %02d: twenty-some bytes\n", k);  // 27 bytes
        ASSERT_TRUE(file.Write(line));
    }
    // Three lines fill a file: 09 in the file, 06-08 and 03-05 in the older two, 00-02 gone with the oldest.
    EXPECT_EQ(Read(path), "line 09: twenty-some bytes\n");
    EXPECT_EQ(Read(path + ".1").substr(0, 7), "line 06");
    EXPECT_EQ(Read(path + ".2").substr(0, 7), "line 03");
    EXPECT_FALSE(std::filesystem::exists(path + ".3"));
    for (const std::string& f : {path, path + ".1", path + ".2"}) {
        EXPECT_LE(std::filesystem::file_size(f), 100u) << f;
    }
}

TEST_F(LogFiles, OneFileKeptStartsOverAndAnOpenAppends) {
    {
        RotatingFile file(path, {60, 1});
        ASSERT_EQ(file.Open(), "");
        ASSERT_TRUE(file.Write(std::string(50, 'a') + "\n"));
    }
    RotatingFile file(path, {60, 1});
    ASSERT_EQ(file.Open(), "");
    ASSERT_TRUE(file.Write("b\n"));  // appended: 53 bytes
    EXPECT_EQ(std::filesystem::file_size(path), 53u);
    ASSERT_TRUE(file.Write(std::string(20, 'c') + "\n"));  // would pass 60: the file starts over
    EXPECT_EQ(Read(path), std::string(20, 'c') + "\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".1"));
}

// The whole way, as the gateway logs: a flood of bad frames from one client leaves a few lines.
TEST_F(LogFiles, AFloodLeavesTheFileSmall) {
    FakeClock clock;
    EventLines lines([](const std::string&) {}, true, false);
    ASSERT_EQ(lines.OpenFile(path, {Rotation::MIB, 2}), "");
    FoldingLog log(lines, clock.Function());
    for (int k = 0; k < 100000; ++k) {
        log.Log(Disconnected("127.0.0.2"));
        clock.now += 1;
        log.Tick();
    }
    log.Flush();
    std::istringstream text(Read(path));
    int count = 0;
    for (std::string line; std::getline(text, line);) {
        ++count;
    }
    EXPECT_EQ(count, 20);  // each 10 s: one told, one count
    EXPECT_LT(std::filesystem::file_size(path), 10000u);
}

TEST_F(LogFiles, AFileThatCannotBeOpenedIsSaid) {
    RotatingFile file((folder / "no" / "such" / "x.jsonl").string(), {});
    EXPECT_NE(file.Open().find("cannot open the log"), std::string::npos);
    EXPECT_FALSE(file.Write("x\n"));
}

}  // namespace
}  // namespace zorfr::gateway::test
