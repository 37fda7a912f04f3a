// The serial layer on an open handle: reply timeout, purge, writes, reads, close and the exchange helpers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "serial/win32_api.h"
#include "tests/support/fake_platform.h"

namespace zorfr {
namespace {

using test::Call;
using test::FakePlatform;
using Names = std::vector<std::string>;

// A handle opened on the fake, with its reply timeout at 1000 ms as an open leaves it.
class OpenPortTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so each test can take the handle as
    // open at 9600 baud with a 1000 ms reply timeout.
    void SetUp() override {
        ASSERT_EQ(SerialOpen("COM3", LineSettings{9600, 8, 0, 0}, 8, &handle), SERIAL_OK);
    }

    // Puts the handle's timeouts to the given values, the way another program might have left them.
    void SetTimeouts(COMMTIMEOUTS timeouts) { ASSERT_TRUE(Platform().SetCommTimeouts(handle, &timeouts)); }
    DWORD ReplyTimeout() const { return fake.TimeoutsOf(handle).ReadTotalTimeoutConstant; }
    // Calls made from here on.
    Names NamesSince(size_t first) const {
        // Held in one local so that both iterators below come from the same vector. The caller
        // takes `first` from fake.Calls().size() before acting, which makes the result just the
        // calls made in between.
        const Names all = fake.Names();
        return Names(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    }

    FakePlatform fake;
    SerialHandle handle = nullptr;
    ConnectionContext context{};
};

// A tick is 10 ms. With 1000 ms set and 5 ticks asked, the call returns 1000 / 10 = 100 and leaves
// 5 * 10 = 50 ms; 1009 ms also returns 100. The largest product that fits is 214748364 * 10 =
// 2147483640, and one tick more is held at 0x7FFFFFFF. 429496730 ticks would be 4294967300 ms,
// which wraps to 4 in 32 bits, so that case catches a multiplication done before the limit is
// checked.
TEST_F(OpenPortTest, ReadTimeoutGivesPreviousTicksAndSetsTenTimesAsManyMilliseconds) {
    struct Case {
        DWORD before_ms;
        int32_t ticks;
        int32_t returned;
        DWORD after_ms;
    };
    const Case cases[] = {
        {1000, 5, 100, 50},
        {1000, 40, 100, 400},
        {1009, 3, 100, 30},  // the previous value is truncated
        {0, 5, 0, 50},       // a fresh handle reports no timeout
        {0x7FFFFFFF, 5, 214748364, 50},
        {1000, 214748364, 100, 2147483640},
        // Saturated below 2^31 ms, which serial drivers read as "return at once".
        {1000, 214748365, 100, 0x7FFFFFFF},
        {1000, 429496730, 100, 0x7FFFFFFF},
        {1000, INT32_MAX, 100, 0x7FFFFFFF},
        {1000, 0, 100, 1000},  // non-positive: ignored rather than "wait forever" or a huge unsigned value
        {1000, -1, 100, 1000},
        {1000, INT32_MIN, 100, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before_ms << " ms, " << c.ticks << " ticks");
        // The four other fields get distinct values, so a call that rebuilt the structure or
        // swapped two fields, instead of changing the reply timeout alone, would show below.
        SetTimeouts({7, 8, c.before_ms, 9, 11});
        EXPECT_EQ(SerialSetReadTimeout(handle, c.ticks), c.returned);
        const COMMTIMEOUTS after = fake.TimeoutsOf(handle);
        EXPECT_EQ(after.ReadTotalTimeoutConstant, c.after_ms);
        EXPECT_EQ(after.ReadIntervalTimeout, 7u);
        EXPECT_EQ(after.ReadTotalTimeoutMultiplier, 8u);
        EXPECT_EQ(after.WriteTotalTimeoutMultiplier, 9u);
        EXPECT_EQ(after.WriteTotalTimeoutConstant, 11u);
    }
}

TEST_F(OpenPortTest, ReadTimeoutLeavesTheSystemAloneWhenNothingChanges) {
    // 100 ticks is the 1000 ms already in force, and 0 and -5 are ignored. The current value must
    // still be read because it is the return value, hence the single GetCommTimeouts and no set.
    for (const int32_t ticks : {100, 0, -5}) {
        SCOPED_TRACE(ticks);
        const size_t first = fake.Calls().size();
        EXPECT_EQ(SerialSetReadTimeout(handle, ticks), 100);
        EXPECT_EQ(NamesSince(first), Names{"GetCommTimeouts"});
    }
}

TEST_F(OpenPortTest, ReadTimeoutFailuresGiveZero) {
    // When the timeouts cannot be read nothing is set either, so the 1000 ms stay. The result 0 is
    // the same one a handle without a timeout gives, so a caller cannot tell the two apart from
    // it.
    fake.FailNext("GetCommTimeouts");
    EXPECT_EQ(SerialSetReadTimeout(handle, 5), 0);
    EXPECT_EQ(ReplyTimeout(), 1000u);
    fake.FailNext("SetCommTimeouts");
    EXPECT_EQ(SerialSetReadTimeout(handle, 5), 0);
}

TEST_F(OpenPortTest, PurgeWithNothingWaitingCostsOneClearCommError) {
    const size_t first = fake.Calls().size();
    EXPECT_EQ(SerialPurgeInput(handle), 0);
    EXPECT_EQ(NamesSince(first), Names{"ClearCommError"});
    // The clock has not moved: with an empty input queue the purge returns without a read, so it
    // adds no 50 ms wait to a command.
    EXPECT_EQ(fake.Clock(), 0u);
}

// Each drain read asks for 512 bytes, and the first that returns fewer ends the purge. 700 waiting
// bytes come as 512 and 188, two reads; 1024 come as 512 and 512, and only a third, empty read
// shows that the input is dry.
TEST(Purge, DrainsAtFiftyMillisecondsAndRestoresTheTimeout) {
    struct Case {
        std::vector<std::string> waiting;
        std::vector<size_t> reads;  // bytes each drain read returned
    };
    const Case cases[] = {
        {{"stale"}, {5}},
        {{std::string(511, 'x')}, {511}},
        {{std::string(512, 'x')}, {512, 0}},  // a full chunk means there may be more: read once again
        {{std::string(700, 'x')}, {512, 188}},
        {{std::string(1024, 'x')}, {512, 512, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads.size());
        // A new fake for each case, so that the ReadFile calls counted below belong to that case
        // alone.
        FakePlatform fake;
        SerialHandle handle = nullptr;
        ASSERT_EQ(SerialOpen("COM3", LineSettings{9600, 8, 0, 0}, 8, &handle), SERIAL_OK);
        for (const std::string& piece : c.waiting) {
            fake.Arrive(piece);
        }
        EXPECT_EQ(SerialPurgeInput(handle), 0);
        const std::vector<Call> reads = fake.Calls("ReadFile");
        ASSERT_EQ(reads.size(), c.reads.size());
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i].size, 512u);
            EXPECT_EQ(reads[i].bytes.size(), c.reads[i]);
            // Each recorded call carries the timeouts in force when it was made, which is how the
            // temporary 50 ms can be seen although the purge has put 1000 ms back by the time it
            // returns.
            EXPECT_EQ(reads[i].timeouts.ReadTotalTimeoutConstant, 50u);
        }
        EXPECT_EQ(fake.TimeoutsOf(handle).ReadTotalTimeoutConstant, 1000u);
    }
}

// A device that never stops sending (a babbling adapter, a wrong device on the port) cannot hold a request.
TEST_F(OpenPortTest, PurgeStopsAfterSixteenFullReads) {
    // 20 pieces of 512 bytes are 10240. Sixteen reads take 8192 of them and leave 2048, the four
    // pieces still pending below. Reaching the limit still counts as success and still restores
    // the timeout.
    for (int i = 0; i < 20; ++i) {
        fake.Arrive(std::string(512, 'x'));
    }
    EXPECT_EQ(SerialPurgeInput(handle), 0);
    EXPECT_EQ(fake.Count("ReadFile"), 16);
    EXPECT_EQ(fake.Pending(), 4u * 512u);
    EXPECT_EQ(ReplyTimeout(), 1000u);
}

TEST_F(OpenPortTest, PurgeOfExactly512BytesWaitsFiftyMillisecondsOnTheSecondRead) {
    fake.Arrive(std::string(512, 'x'));
    EXPECT_EQ(SerialPurgeInput(handle), 0);
    EXPECT_EQ(fake.Count("ReadFile"), 2);
    // The first read is filled at once and costs no time; the second finds nothing and waits out
    // its 50 ms.
    EXPECT_EQ(fake.Clock(), 50u);
    EXPECT_EQ(fake.Pending(), 0u);
}

TEST_F(OpenPortTest, PurgeDrainsWhenClearCommErrorFails) {
    // Without the waiting count the purge cannot know that the queue is empty, so it reads anyway.
    // One empty read is below 512 bytes and ends it.
    fake.FailNext("ClearCommError");
    EXPECT_EQ(SerialPurgeInput(handle), 0);
    EXPECT_EQ(fake.Count("ReadFile"), 1);
    EXPECT_EQ(ReplyTimeout(), 1000u);
}

TEST_F(OpenPortTest, PurgeReportsARefusedReadAndStillRestoresTheTimeout) {
    // 600 bytes are more than one read can take: 512 first, then 88.
    fake.Arrive(std::string(600, 'x'));
    fake.Fail("ReadFile", 2);
    EXPECT_EQ(SerialPurgeInput(handle), 1);
    EXPECT_EQ(ReplyTimeout(), 1000u);
}

TEST_F(OpenPortTest, PurgeLeavesTheDrainTimeoutWhenThereWasNone) {
    // All timeouts at zero. A previous value of 0 ticks gives nothing to put back, since
    // SerialSetReadTimeout ignores 0, so the 50 ms of the drain remain on the handle.
    SetTimeouts({});
    fake.Arrive("x");
    EXPECT_EQ(SerialPurgeInput(handle), 0);
    EXPECT_EQ(ReplyTimeout(), 50u);
}

TEST_F(OpenPortTest, WriteReportsWhatWentOut) {
    // Starts at a value no write here can produce, so the 4 below must have been stored by the
    // call.
    uint32_t written = 99;
    EXPECT_EQ(SerialWrite(handle, "#01I", 4, &written), SERIAL_OK);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(SerialWrite(handle, "#01A", 4, nullptr), SERIAL_OK);
    EXPECT_EQ(fake.Written(), "#01I#01A");

    // A short write has its own status, apart from a refused one, and still reports the count: 3
    // of the 5 bytes left.
    fake.LimitNextWrite(3);
    EXPECT_EQ(SerialWrite(handle, "#01PS", 5, &written), SERIAL_SHORT_WRITE);
    EXPECT_EQ(written, 3u);

    fake.FailNext("WriteFile");
    EXPECT_EQ(SerialWrite(handle, "#01PS", 5, &written), SERIAL_IO_ERROR);
}

// The reply comes in two pieces, so the first read returns 2 of 12 bytes and the second asks only
// for the 10 still missing. Asking for 12 again could run past the caller's buffer.
TEST_F(OpenPortTest, ReadAssemblesPieces) {
    fake.Arrive("09");
    fake.Arrive("0RRRN340\r\n");
    // One byte more than is read, zeroed, so the text ends in a null whatever SerialRead does
    // about one.
    char reply[13] = {};
    uint32_t received = 0;
    EXPECT_EQ(SerialRead(handle, reply, 12, &received), SERIAL_OK);
    EXPECT_EQ(received, 12u);
    EXPECT_STREQ(reply, "090RRRN340\r\n");
    const std::vector<Call> reads = fake.Calls("ReadFile");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].size, 12u);
    EXPECT_EQ(reads[1].size, 10u);
}

TEST_F(OpenPortTest, ReadFailsWhenTheReplyStopsShortOrIsRefused) {
    char reply[8] = {};
    uint32_t received = 99;
    // Two bytes of five: the first read waits 1000 ms for the rest and returns 2, the second asks
    // for 3, gets none after another 1000 ms and ends the attempt. The count still tells how far
    // it got.
    fake.Arrive("12");
    EXPECT_EQ(SerialRead(handle, reply, 5, &received), SERIAL_IO_ERROR);
    EXPECT_EQ(received, 2u);
    EXPECT_EQ(fake.Clock(), 2000u);  // both reads waited out the reply timeout

    EXPECT_EQ(SerialRead(handle, reply, 5, &received), SERIAL_IO_ERROR);
    EXPECT_EQ(received, 0u);

    // Enough bytes are waiting, so only the refused ReadFile can make this fail. The null count
    // pointer is accepted.
    fake.Arrive("12345");
    fake.FailNext("ReadFile");
    EXPECT_EQ(SerialRead(handle, reply, 5, nullptr), SERIAL_IO_ERROR);
}

// 70000 bytes take a read of 65535 and one of 4465, and the caller sees a single total.
TEST_F(OpenPortTest, ReadAsksAtMost65535BytesAtATime) {
    std::vector<char> buffer(70000);
    fake.Arrive(std::string(buffer.size(), 'x'));
    uint32_t received = 0;
    EXPECT_EQ(SerialRead(handle, buffer.data(), 70000, &received), SERIAL_OK);
    EXPECT_EQ(received, 70000u);
    const std::vector<Call> reads = fake.Calls("ReadFile");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].size, 65535u);
    EXPECT_EQ(reads[1].size, 70000u - 65535u);
}

TEST_F(OpenPortTest, RefusedCloseKeepsTheHandle) {
    // After a refused close the handle is still open, so the same handle can be closed again, as
    // the second call does.
    fake.FailNext("CloseHandle");
    EXPECT_EQ(SerialClose(handle), SERIAL_IO_ERROR);
    EXPECT_TRUE(fake.IsOpen(handle));
    EXPECT_EQ(SerialClose(handle), SERIAL_OK);
    EXPECT_FALSE(fake.IsOpen(handle));
}

TEST_F(OpenPortTest, SendCommandDiscardsStaleInputBeforeWriting) {
    context.port_handle = handle;
    fake.Arrive("late answer");
    const size_t first = fake.Calls().size();
    EXPECT_TRUE(SendCommand(context, "#05TD", 5));
    // The purge accounts for the first six calls: ask whether input waits, lower the timeout (get,
    // set), drain, restore it (get, set). The write comes last; were it first, the drain could
    // swallow the panel's answer.
    EXPECT_EQ(NamesSince(first), (Names{"ClearCommError", "GetCommTimeouts", "SetCommTimeouts", "ReadFile",
                                        "GetCommTimeouts", "SetCommTimeouts", "WriteFile"}));
    EXPECT_EQ(fake.Written(), "#05TD");
    EXPECT_EQ(fake.Pending(), 0u);
}

TEST_F(OpenPortTest, SendCommandFailsUnlessEveryByteWentOut) {
    context.port_handle = handle;
    fake.LimitNextWrite(4);
    EXPECT_FALSE(SendCommand(context, "#05TD", 5));
    fake.FailNext("WriteFile");
    EXPECT_FALSE(SendCommand(context, "#05TD", 5));
    // The waiting "x" matters: with an empty queue the purge makes no read, and the failure set
    // here would stay armed for a later one.
    fake.FailNext("ReadFile");
    fake.Arrive("x");
    EXPECT_TRUE(SendCommand(context, "#05TD", 5));  // a failed purge does not stop the command
}

TEST_F(OpenPortTest, ReceiveReplyWantsExactlyTheCount) {
    context.port_handle = handle;
    char reply[6] = {};
    fake.Arrive("18");
    fake.Arrive("0\r\n");
    EXPECT_TRUE(ReceiveReply(context, reply, 5));
    EXPECT_STREQ(reply, "180\r\n");
    // Three of five bytes are a failure, not a shorter reply.
    fake.Arrive("180");
    EXPECT_FALSE(ReceiveReply(context, reply, 5));
}

TEST_F(OpenPortTest, ScriptedPanelAnswersItsCommand) {
    context.port_handle = handle;
    // The script limited to one use is consumed by the first write, so the second write of the
    // same command falls through to the answer registered after it.
    fake.WhenWritten("#05TD", {}, 1);  // the first try goes unanswered
    fake.WhenWritten("#05TD", {"18", "0\r\n"});
    char reply[6] = {};
    EXPECT_TRUE(SendCommand(context, "#05TD", 5));
    EXPECT_FALSE(ReceiveReply(context, reply, 5));
    EXPECT_TRUE(SendCommand(context, "#05TD", 5));
    EXPECT_TRUE(ReceiveReply(context, reply, 5));
    EXPECT_STREQ(reply, "180\r\n");
    EXPECT_EQ(fake.Writes(), (Names{"#05TD", "#05TD"}));
}

// How long a pause lasts on the fake's clock and what it asks of Sleep, whatever the system offers: never
// shorter than asked, Sleep where there is no timer to wait on, and a wait that ended early topped up.
struct PauseCase {
    const char* what;
    void (*script)(FakePlatform&);
    std::vector<DWORD> sleeps;  // asked of Sleep, in order
    uint64_t lasted_ms;
};

// Top-ups are the time asked for less the time measured: a timer that fires after 12 ms leaves 20
// - 12 = 8 for Sleep, and a Sleep that ends after 14 ms leaves 6. Where the timer cannot be
// created, set or waited on, Sleep gets the full 20.
const PauseCase PAUSE_CASES[] = {
    {"on a high-resolution timer", [](FakePlatform&) {}, {}, 20},
    // Missing before Windows Vista, and refused with that flag before Windows 10 1803.
    {"without such a timer", [](FakePlatform& f) { f.FailAlways("CreateWaitableTimerExW"); }, {20}, 20},
    {"when the timer cannot be set", [](FakePlatform& f) { f.FailNext("SetWaitableTimer"); }, {20}, 20},
    {"when the wait fails", [](FakePlatform& f) { f.FailNext("WaitForSingleObject"); }, {20}, 20},
    {"topping up a timer that fired early", [](FakePlatform& f) { f.NextTimerWaitLasts(12); }, {8}, 20},
    {"topping up a Sleep that ended early",
     [](FakePlatform& f) {
         f.FailAlways("CreateWaitableTimerExW");
         f.NextSleepLasts(14);
     },
     {20, 6},
     20},
    // Nothing to measure by (no Windows since XP lacks the counter): the wait is taken as it came.
    {"without a performance counter",
     [](FakePlatform& f) {
         f.FailAlways("QueryPerformanceFrequency");
         f.NextTimerWaitLasts(12);
     },
     {},
     12},
};

TEST(Pause, LastsAtLeastItsTimeWithOrWithoutAHighResolutionTimer) {
    for (const PauseCase& c : PAUSE_CASES) {
        SCOPED_TRACE(c.what);
        FakePlatform fake;
        // The failures must be in place before the pause, as it creates its timer within the one
        // call.
        c.script(fake);
        PauseMilliseconds(20);
        std::vector<DWORD> sleeps;
        for (const Call& call : fake.Calls("Sleep")) {
            // For Sleep the recorded size is the number of milliseconds asked for.
            sleeps.push_back(call.size);
        }
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_EQ(fake.Clock(), c.lasted_ms);
        // Holds on the failing paths too: a timer that was created but could not be set or waited
        // on must still be closed.
        EXPECT_TRUE(fake.OpenHandles().empty()) << "the timer is let go";
        for (const Call& create : fake.Calls("CreateWaitableTimerExW")) {
            EXPECT_EQ(create.flags, 2u) << "CREATE_WAITABLE_TIMER_HIGH_RESOLUTION";
        }
        // A negative due time is relative in the Windows API, and 20 ms * 10000 units gives
        // 200000. Cases that never get as far as setting a timer pass through this loop without a
        // check.
        for (const Call& set : fake.Calls("SetWaitableTimer")) {
            EXPECT_EQ(set.due, -200000) << "20 ms from now, in units of 100 ns";
        }
    }
}

}  // namespace
}  // namespace zorfr
