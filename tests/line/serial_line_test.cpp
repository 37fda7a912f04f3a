// The serial layer against the real system under Wine: the null device, a device that does not exist, and
// the purge on a pty.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "serial/serial_port.h"
#include "tests/support/handles.h"
#include "tests/support/line_peer.h"
#include "tests/support/lines.h"
#include "tests/support/stopwatch.h"
#include "tests/support/wait_until.h"

namespace zorfr::test {
namespace {

constexpr LineSettings LINE_8N1{9600, 8, 0, 0};

TEST(SerialOnTheSystem, TheNullDeviceOpensWritesAndNeverAnswers) {
    SerialHandle handle = nullptr;
    ASSERT_EQ(SerialOpen("NUL", LINE_8N1, 8, &handle), SERIAL_OK);
    EXPECT_EQ(SerialSetReadTimeout(handle, 5), 0);
    uint32_t written = 0;
    EXPECT_EQ(SerialWrite(handle, "#01I", 4, &written), SERIAL_OK);
    EXPECT_EQ(written, 4u);
    char reply[12];
    // Starts at 99 so that the zero expected below must have been written by SerialRead itself.
    uint32_t received = 99;
    EXPECT_EQ(SerialRead(handle, reply, sizeof reply, &received), SERIAL_IO_ERROR);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(SerialPurgeInput(handle), 0);
    EXPECT_EQ(SerialClose(handle), SERIAL_OK);
    // The variable still holds the old value after the close, so this asks the system whether that
    // value is still open.
    EXPECT_FALSE(IsOpenHandle(handle));
}

TEST(SerialOnTheSystem, ADeviceThatDoesNotExistFailsToOpen) {
    SerialHandle handle = nullptr;
    EXPECT_EQ(SerialOpen("COM251", LINE_8N1, 8, &handle), SERIAL_OPEN_FAILED);
    // A failed open replaces the initial null with INVALID_HANDLE_VALUE, so a null check would not
    // detect the failure.
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
}

TEST(SerialOnTheSystem, PurgeDrainsAFullChunkAndRestoresTheTimeout) {
    ASSERT_TRUE(LinesAreUp(2));
    LinePeer panel(2);
    SerialHandle handle = nullptr;
    ASSERT_EQ(SerialOpen(LineVariable(2, "COM").c_str(), LINE_8N1, 8, &handle), SERIAL_OK);
    EXPECT_EQ(ReplyTimeoutOf(handle), 1000u);
    // The setter counts in units of 10 ms and returns the previous setting: 5 gives 50 ms and
    // returns 100, and setting 100 again returns 5.
    EXPECT_EQ(SerialSetReadTimeout(handle, 5), 100);
    EXPECT_EQ(ReplyTimeoutOf(handle), 50u);
    EXPECT_EQ(SerialSetReadTimeout(handle, 100), 5);

    panel.Write(std::string(512, 'x'));
    // The purge must start with the whole chunk queued, or bytes still on their way could arrive
    // after it and spoil the empty-queue check.
    ASSERT_TRUE(WaitUntil([&] { return BytesWaiting(handle) == 512; }));
    Stopwatch watch;
    EXPECT_EQ(SerialPurgeInput(handle), 0);
    std::printf("purge of 512 waiting bytes took %.0f ms (the second read waits up to 50 ms)\n",
                watch.Milliseconds());
    EXPECT_EQ(BytesWaiting(handle), 0u);
    EXPECT_EQ(ReplyTimeoutOf(handle), 1000u);
    EXPECT_EQ(SerialClose(handle), SERIAL_OK);
}

}  // namespace
}  // namespace zorfr::test
