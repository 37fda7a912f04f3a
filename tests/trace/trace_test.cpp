// The trace: bytes for people, and the recorder that turns the interposer's events into attempts and lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/line_script.h"
#include "tools/common/printable.h"
#include "tools/trace/recorder.h"
#include "tools/trace/sink.h"

namespace zorfr::trace {
namespace {

TEST(Printable, ShowsControlBytesEscapedAndEveryByteInHex) {
    EXPECT_EQ(tools::Printable("#05TD"), "#05TD");
    EXPECT_EQ(tools::Printable("185\r\n"), "185\\r\\n");
    // The length is given because the text begins with a NUL, at which a string built from the
    // bare literal would end.
    EXPECT_EQ(tools::Printable(std::string("\x00\x7F\xB0\\\t", 5)), "\\x00\\x7F\\xB0\\\\\\t");
    EXPECT_EQ(tools::Hex(std::string("#\r\n\x00\xFF", 5)), "23 0D 0A 00 FF");
    EXPECT_EQ(tools::Hex(""), "");
}

class Lines : public TraceSink {
  public:
    // Copies the view, so the line stays readable after the call whatever happens to the caller's
    // buffer.
    void Line(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

using zorfr::test::Event;

// The driver's read of 05T2 whose first attempt got 2 of 5 bytes; the purge of the second threw away the
// rest, which came late; after it the tool waited for a quiet line.
class Recording : public testing::Test {
  protected:
    void SetUp() override {
        recorder_.Begin("05T2");
        Feed(Event(LineCall::PAUSE, 0.1, 20.1, "", 20));
        // A count of 0 means nothing was waiting. The check opens attempt 1, which is why the
        // pause before it is printed without an attempt number.
        Feed(Event(LineCall::CHECK, 20.2, 20.3));
        Feed(Event(LineCall::WRITE, 20.4, 20.5, "#05TD", 5));
        // The count of a read is what was asked for: 5 here with 2 received, then 3 for the rest,
        // so the attempt still expects 5 in all.
        Feed(Event(LineCall::READ, 20.5, 1020.5, "18", 5));
        Feed(Event(LineCall::READ, 1020.5, 2020.5, "", 3));
        LineEvent check = Event(LineCall::CHECK, 2020.6, 2020.7, "", 3);
        check.line_errors = LINE_FRAMING;
        Feed(check);
        // The timeout drops to 50 ms for the drain and goes back to 1000 afterwards; neither
        // change is expected to print a line. The read between them comes before the second
        // command, so its bytes belong to the purge and not to a reply.
        Feed(Event(LineCall::SET_TIMEOUTS, 2020.8, 2020.9, "", 50));
        Feed(Event(LineCall::READ, 2021, 2071, "5\r\n", 512));
        Feed(Event(LineCall::SET_TIMEOUTS, 2071, 2071.1, "", 1000));
        Feed(Event(LineCall::WRITE, 2071.3, 2071.4, "#05TD", 5));
        Feed(Event(LineCall::READ, 2071.3, 2083.3, "185\r\n", 5));
        // End takes no time of its own and reads the recorder's clock, so this must be set first;
        // it gives the "+2083.5 ms" of the end line.
        now_ = 2083.5;
        recorder_.End("ok");
        LineEvent late = Event(LineCall::READ, 2100, 2100, "x", 1);
        // Marks the read as the tool's own. Coming after End, it must land in the request's late
        // bytes and not start a third attempt.
        late.by_tool = true;
        Feed(late);
        // Fed after the late byte although it starts earlier, because the quiet wait is reported
        // when it finishes: 3100 - 2083.6 gives the 1016.4 ms printed.
        Feed(Event(LineCall::SETTLED, 2083.6, 3100));
    }
    void Feed(const LineEvent& e) { recorder_.OnLineEvent(e); }

    double now_ = 0;
    Lines sink_;
    // Declared last because it holds a pointer to the sink and a callback reading the clock:
    // members are destroyed in reverse order, so both outlive it.
    Recorder recorder_{[this] { return now_; }, &sink_};
};

TEST_F(Recording, GroupsTheCallsIntoAttempts) {
    const RequestTrace& r = recorder_.last();
    EXPECT_EQ(r.label, "05T2");
    ASSERT_EQ(r.attempts.size(), 2u);
    const Attempt& first = r.attempts[0];
    EXPECT_EQ(first.command, "#05TD");
    EXPECT_EQ(first.Expected(), 5u);
    EXPECT_EQ(first.Reply(), "18");
    EXPECT_EQ(first.End(), ReadEnd::SHORT);
    const Attempt& second = r.attempts[1];
    EXPECT_EQ(second.purge.Discarded(), "5\r\n");
    EXPECT_EQ(second.purge.line_errors, LINE_FRAMING);
    EXPECT_EQ(second.End(), ReadEnd::COMPLETE);
    // The reply time runs from the command to the end of the read: 2083.3 - 2071.3 = 12 ms.
    EXPECT_DOUBLE_EQ(second.ReplyEndMs() - second.sent_ms, 12);
    ASSERT_EQ(r.after.size(), 1u);
    EXPECT_EQ(r.after[0].bytes, "x");
    EXPECT_TRUE(r.waited);
    EXPECT_TRUE(r.settled);
    EXPECT_EQ(r.CommandsSent(), 2);
}

// The hex column is 47 characters wide, 16 bytes of two digits with blanks between: 5 bytes take
// 14 and need 33 blanks, 2 bytes take 5 and need 42. Reads are stamped with their end, commands
// and purges with their start. Both short reads state the attempt's total so far, 2 of 5.
TEST_F(Recording, PrintsEachEventWithItsTimeAttemptAndBytes) {
    const std::vector<std::string> expected = {
        "05T2          +0.1 ms      pause 20 ms",
        "05T2         +20.2 ms  #1  purge: nothing waiting",
        "05T2         +20.4 ms  #1  -> 23 30 35 54 44" + std::string(33, ' ') + "  \"#05TD\"",
        "05T2       +1020.5 ms  #1  <- 31 38" + std::string(42, ' ') +
            "  \"18\"  short: 2 of 5 bytes after the "
            "1000 ms timeout",
        "05T2       +2020.5 ms  #1  <- (nothing)" + std::string(38, ' ') +
            "  short: 2 of 5 bytes after the "
            "1000 ms timeout",
        "05T2       +2020.6 ms  #2  purge: 3 bytes waiting; line errors: framing",
        // Stamped when the drain's read returned: the bytes may have come during it.
        "05T2       +2071.0 ms  #2  <- 35 0D 0A" + std::string(39, ' ') +
            "  \"5\\r\\n\"  discarded by the purge",
        "05T2       +2071.3 ms  #2  -> 23 30 35 54 44" + std::string(33, ' ') + "  \"#05TD\"",
        "05T2       +2083.3 ms  #2  <- 31 38 35 0D 0A" + std::string(33, ' ') +
            "  \"185\\r\\n\"  complete: 5 of 5 bytes, 12.0 ms after the command",
        "05T2       +2083.5 ms      end: ok",
        "05T2       +2100.0 ms      <- 78" + std::string(45, ' ') + "  \"x\"  arrived after the request",
        "05T2       +3100.0 ms      line quiet, 1016.4 ms",
    };
    EXPECT_EQ(sink_.lines, expected);
}

TEST(Recorder, ShowsLongRepliesInRowsAndWhatTheOpenDid) {
    Lines sink;
    Recorder recorder([] { return 0.0; }, &sink);
    recorder.Begin("open");
    LineEvent open = Event(LineCall::OPEN, 0, 1, "COM5");
    open.ok = false;
    open.error = 2;
    recorder.OnLineEvent(open);
    LineEvent state = Event(LineCall::SET_STATE, 1, 2);
    // Parity comes before stop bits here, unlike in the tests' LineRecord: 2 is even and 0 is one
    // stop bit, hence "8E1".
    state.setup = {9600, 8, 2, 0};
    recorder.OnLineEvent(state);
    recorder.OnLineEvent(Event(LineCall::CHECK, 2, 2));
    recorder.OnLineEvent(Event(LineCall::WRITE, 3, 3, "#05DS", 5));
    recorder.OnLineEvent(Event(LineCall::READ, 3, 40, "ADJUSTABLE SET POINTS   ", 336));
    // Four events print one line each and the 24-byte read prints two, at 16 bytes a row. End is
    // not called, so the lines must appear as the events arrive.
    ASSERT_EQ(sink.lines.size(), 6u);
    EXPECT_EQ(sink.lines[0], "open          +0.0 ms      open COM5 failed: error 2 (no such file or device)");
    EXPECT_EQ(sink.lines[1], "open          +1.0 ms      line 9600 8E1");
    // Column 27 is where the arrow stands; 51 characters cover "<- " and sixteen bytes of three
    // characters each. The next row is indented by 30 so that its hex lines up under the first.
    EXPECT_EQ(sink.lines[4].substr(27, 51), "<- 41 44 4A 55 53 54 41 42 4C 45 20 53 45 54 20 50 ");
    EXPECT_NE(sink.lines[4].find("\"ADJUSTABLE SET P\"  short: 24 of 336 bytes"), std::string::npos);
    EXPECT_EQ(sink.lines[5],
              std::string(30, ' ') + "4F 49 4E 54 53 20 20 20" + std::string(24, ' ') + "  \"OINTS   \"");
}

TEST(Recorder, WithheldCommandsAndStoppedReadsMarkTheRequest) {
    // Without a sink nothing is printed, but the request must still be recorded.
    Recorder recorder([] { return 0.0; }, nullptr);
    recorder.Begin("05R");
    recorder.OnLineEvent(Event(LineCall::CHECK, 0, 0));
    // The check has already opened an attempt, so a withheld command leaves one attempt marked
    // withheld while the count of commands sent stays 0.
    LineEvent withheld = Event(LineCall::WRITE, 1, 1, "#05R05", 0);
    withheld.ok = false;
    withheld.stopped = true;
    recorder.OnLineEvent(withheld);
    recorder.End();
    EXPECT_TRUE(recorder.last().stopped);
    EXPECT_TRUE(recorder.last().attempts[0].withheld);
    EXPECT_EQ(recorder.last().CommandsSent(), 0);
}

TEST(FileSink, WritesLineByLineAndSaysWhyItCannot) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zorfr-trace-test.txt";
    {
        tools::Result<std::unique_ptr<FileSink>> sink = FileSink::Open(path.string());
        // Ends the test here on failure, before the result is dereferenced below.
        ASSERT_TRUE(sink) << sink.error();
        (*sink)->Line("one");
        (*sink)->Line("two");
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "one\ntwo\n");  // flushed before the sink closes
    }
    // Comes after the inner block so that the sink has closed the file; Windows may refuse to
    // remove one still open.
    std::filesystem::remove(path);
    const tools::Result<std::unique_ptr<FileSink>> refused =
        FileSink::Open((path / "no" / "such" / "folder").string());
    // The parent folders do not exist and opening a file does not create them, so the open has to
    // fail.
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("cannot write the trace to"), std::string::npos);
}

}  // namespace
}  // namespace zorfr::trace
