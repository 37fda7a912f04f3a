// Output for people and for scripts: each gate kind with its meaning, the JSON documents' shape.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/fakes.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/plain_text.h"
#include "tools/cli/output/times.h"
#include "tools/common/console/cp437.h"

namespace zorfr::cli {
namespace {

using test::Reading;

// Fills in the commands' reports by hand and compares the text and the JSON made from them, so no
// driver or port takes part. Reading turns an address, a result and a value into a gate's reading,
// and Judged adds what a trace would have shown. Many tests then change single fields of one
// report and write it out again, so a check can depend on what the steps above it left set. In the
// start and stop tests the answer of MayHaveObeyed is stored in the report before the output is
// expected to show it.
struct Shown {
    // Two digits for the panel, a letter for the kind and an index. A start/stop gate such as 07R
    // has no index, and the text pads it so that the names stay in line.
    std::string gate;
    int32_t result;
    // Empty when there is no number to show. The text then has '?' for a reply that came but was
    // not understood, and '-' for a read that failed or was rejected.
    std::optional<int16_t> value;
    std::string text;  // the line ReadingText gives
    std::string json;  // what the gate's JSON object holds after "result"
    // Last and with a default, so the cases without a doubt can leave it out.
    std::optional<std::string> suspect = std::nullopt;
};

// Names the case by its gate when a check fails.
void PrintTo(const Shown& shown, std::ostream* os) {
    *os << shown.gate;
}

class GateShown : public testing::TestWithParam<Shown> {};

TEST_P(GateShown, AsTextAndJson) {
    const Shown& c = GetParam();
    // The doubt goes in with the reading, and both outputs take it from there.
    const GateReading reading = Reading(c.gate, c.result, c.value, c.suspect);
    EXPECT_EQ(ReadingText(reading), c.text);
    // The line, the status 0 and the empty log do not matter here: the document is searched for
    // the gate's part alone. The document's frame is checked in the ReadJson test below.
    const std::string document = ReadJson({"COM1", {9600, 8, 0, 2}, 1000}, {reading}, 0, {});
    EXPECT_NE(document.find(c.json), std::string::npos) << document;
}

// 0x3A is 111010 in binary: bits 0 and 2 are clear, so positions 1 and 3 are active; 0x3F has all
// six bits set, so none is. On page 4 the value 1 sets the first of two bits, which leaves
// position 2 active. A state without a name, such as 7, keeps its number beside "unknown". Where
// the expected text holds a closing bracket followed by a quote, the raw string needs a delimiter
// such as j, or it would end there.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GateShown,
    testing::Values(
        Shown{"05I1", RESULT_OK, 90, "05I1  slide valve position             90  %\n",
              R"("name":"slide valve position","result":"ok","value":90,"unit":"%"})"},
        Shown{"05I2", RESULT_OK, 1, "05I2  slide valve mode                  1  auto\n",
              R"("result":"ok","value":1,"text":"auto"})"},
        Shown{"05I3", RESULT_OK, 2, "05I3  compressor state                  2  delay-recycle\n",
              R"("value":2,"text":"delay-recycle"})"},
        Shown{"05I4", RESULT_OK, 3, "05I4  compressor mode                   3  remote\n",
              R"("value":3,"text":"remote"})"},
        Shown{"05I5", RESULT_OK, 2, "05I5  alarm state                       2  cutout\n",
              R"("value":2,"text":"cutout"})"},
        Shown{"05I6", RESULT_OK, 85, "05I6  full-load amps                   85  A\n",
              R"("value":85,"unit":"A"})"},
        Shown{"05P1", RESULT_OK, 34, "05P1  suction pressure                 34  PSIA\n",
              R"("value":34,"unit":"PSIA"})"},
        Shown{"05P4", RESULT_OK, 7, "05P4  filter differential pressure      7  PSI\n",
              R"("value":7,"unit":"PSI"})"},
        Shown{"05T1", RESULT_OK, -12, "05T1  suction temperature             -12  deg\n",
              R"("type":"T","index":1,"name":"suction temperature","result":"ok","value":-12,"unit":"deg"})"},
        // The driver sets a bit for each position not showing the active mark: clear bits are active.
        Shown{"05A1", RESULT_OK, 0x3A, "05A1  annunciator page 1               58  active 1,3 (of 1-6)\n",
              R"("value":58,"active":[1,3],"clear":[2,4,5,6]})"},
        Shown{"05A2", RESULT_OK, 0x3F, "05A2  annunciator page 2               63  none active (of 1-6)\n",
              R"("active":[],"clear":[1,2,3,4,5,6]})"},
        // Page 4 reports two positions only.
        Shown{"05A4", RESULT_OK, 1, "05A4  annunciator page 4                1  active 2 (of 1-2)\n",
              R"("active":[2],"clear":[1]})"},
        Shown{"05I3", RESULT_OK, 7, "05I3  compressor state                  7  7 (unknown)\n",
              R"j("text":"7 (unknown)")j"},
        Shown{"05I4", RESULT_OK, std::nullopt,
              "05I4  compressor mode                   ?  reply not understood\n",
              R"("result":"ok","value":null})"},
        // Without a trace the driver's result is all there is: it says no more than that.
        Shown{"05P2", RESULT_FAILED, std::nullopt,
              "05P2  discharge pressure                -  failed: no reply the driver could take (4 tries)\n",
              R"("result":"failed","value":null})"},
        Shown{"12S1", RESULT_REJECTED, std::nullopt,
              "12S1  set points                        -  rejected: set points are read as a block: use "
              "'setpoints "
              "12'\n",
              R"("type":"S","index":1,"name":"set points","result":"rejected","value":null})"},
        Shown{"07R", RESULT_REJECTED, std::nullopt,
              "07R   start/stop                        -  rejected: a start/stop gate: use 'start 07' or "
              "'stop 07'\n",
              R"("name":"start/stop","result":"rejected")"},
        // The driver took the reply, but what is known of how it came makes it untrustworthy.
        Shown{"05T2", RESULT_OK, 44,
              "05T2  discharge temperature            44  suspect: junk before the reply\n",
              R"("result":"suspect","reason":"junk before the reply","value":44,"unit":"deg"})",
              "junk before the reply"}));

// Puts together a judgement as reading a trace would give it. answered_on counts the attempts from
// 1, and 0 means that none was answered; reply_to gets the same number. The timeout is 1000 ms
// throughout, which is the timeout_ms seen in the expected JSON.
judge::Judgement Judged(judge::Verdict verdict, std::vector<judge::Finding> findings,
                        std::vector<judge::AttemptReport> attempts, int answered_on = 0) {
    judge::Judgement j;
    j.verdict = verdict;
    j.findings = std::move(findings);
    j.attempts = std::move(attempts);
    j.answered_on = answered_on;
    j.reply_to = answered_on;
    j.timeout_ms = 1000;
    // With 0 there is no attempt to take a time from, and 0 - 1 would turn into a huge index once
    // unsigned. For the retried reading below, answered_on 2 picks element 1 and its 12.04 ms.
    if (answered_on > 0) {
        j.reply_ms = j.attempts[static_cast<std::size_t>(answered_on - 1)].reply_ms;
    }
    return j;
}

// What the trace showed, under the reading: why it failed and what to check, how a good one was obtained
// when it took more than one attempt, and the notes.
TEST(Reading, SaysHowItWasObtained) {
    using judge::AttemptOutcome;
    using judge::Problem;
    using judge::Verdict;
    // The JSON below gives these fields back in the same order: attempt, outcome, bytes received,
    // bytes expected, milliseconds. Times are shown to one decimal, so the 12.04 of the next line
    // comes out as 12.0.
    const judge::AttemptReport silent{1, AttemptOutcome::SILENT, 0, 5, 1000.2, 1000};
    const judge::AttemptReport answered{2, AttemptOutcome::ANSWERED, 5, 5, 12.04, 1000};
    const judge::AttemptReport short_reply{1, AttemptOutcome::SHORT, 3, 5, 1000.0, 1000};
    // Lateness does not spoil a reading by itself. Under a good reading, or behind the finding
    // that made one suspect, it is printed as a note with its advice in brackets.
    const judge::Finding late{Problem::LATE, "the panel answers late: after 1500 ms", "raise --timeout"};
    struct Case {
        GateReading reading;
        std::string text;
        std::string json;
    };
    GateReading failed = Reading("05P2", RESULT_FAILED, {});
    // The finding supplies both the reason after "failed" and the hint, in place of the bare "4
    // tries" a reading gets without a trace. No attempt was answered, so answered_on and reply_ms
    // are null in the JSON.
    failed.how = Judged(Verdict::FAILED,
                        {{Problem::INCOMPLETE, "incomplete reply (3 of 5 bytes)", "check the line settings"}},
                        {short_reply});
    GateReading retried = Reading("05P1", RESULT_OK, 34);
    // The list holds two attempts, yet the text says "attempt 2 of 4": the 4 is the number of
    // tries the driver makes, not the length of this list.
    retried.how = Judged(Verdict::GOOD, {late}, {silent, answered}, 2);
    // The order of the findings counts here: the first explains the doubt and gives the hint, and
    // the one after it becomes a note.
    GateReading suspect = Reading("05T2", RESULT_OK, 44, "junk before the reply (1 byte)");
    suspect.how = Judged(
        Verdict::SUSPECT,
        {{Problem::JUNK_BEFORE, "junk before the reply (1 byte)", "noise on the line"}, late}, {answered}, 2);
    // Read again on a quiet line: the first try's reason stays in sight under the good reading.
    GateReading again = Reading("07T2", RESULT_OK, 166);
    again.how = Judged(Verdict::GOOD, {}, {answered}, 1);
    // The earlier try is kept as a judgement of its own, so its reason and its hint can be printed
    // beneath the new value. The reading itself stays "ok" in both outputs, since the second
    // answer is the one that counts.
    again.first_tries.push_back(Judged(
        Verdict::SUSPECT,
        {{Problem::REAPPEARED, "panel 07 had not answered before (taken as absent)", "check panel 07"}},
        {answered}, 1));
    again.first_tries.back().read_again = true;
    GateReading interrupted = Reading("05P3", RESULT_FAILED, {});
    // Set on top of RESULT_FAILED: both outputs then say "interrupted" and give no reason for a
    // failure, and the status checked at the end is EXIT_INTERRUPTED.
    interrupted.interrupted = true;
    const Case cases[] = {
        {failed,
         "05P2  discharge pressure                -  failed: incomplete reply (3 of 5 bytes)\n"
         "      hint: check the line settings\n",
         R"j("result":"failed","value":null,"reason":"incomplete reply (3 of 5 bytes)",)j"
         R"("check":"check the line settings","answered_on":null,"reply_ms":null,"timeout_ms":1000,)"
         R"("attempts":[{"attempt":1,"outcome":"short","received":3,"expected":5,"ms":1000.0}],"notes":[]})"},
        {retried,
         "05P1  suction pressure                 34  PSIA\n"
         "      answered on attempt 2 of 4 after 12.0 ms (attempt 1: no answer)\n"
         "      note: the panel answers late: after 1500 ms (raise --timeout)\n",
         R"("result":"ok","value":34,"unit":"PSIA","answered_on":2,"reply_ms":12.0,"timeout_ms":1000,)"
         R"("attempts":[{"attempt":1,"outcome":"silent","received":0,"expected":5,"ms":1000.2},)"
         R"({"attempt":2,"outcome":"answered","received":5,"expected":5,"ms":12.0}],)"
         R"("notes":[{"what":"the panel answers late: after 1500 ms","check":"raise --timeout"}]})"},
        {suspect,
         "05T2  discharge temperature            44  suspect: junk before the reply (1 byte)\n"
         "      hint: noise on the line\n"
         "      note: the panel answers late: after 1500 ms (raise --timeout)\n",
         R"j("result":"suspect","reason":"junk before the reply (1 byte)","value":44,"unit":"deg",)j"
         R"("check":"noise on the line","answered_on":2,)"},
        {again,
         "07T2  discharge temperature           166  deg\n"
         "      note: read again on a quiet line: its first answer may have been another command's late "
         "reply\n"
         "      first try: suspect: panel 07 had not answered before (taken as absent)\n"
         "                 hint: check panel 07\n",
         R"("result":"ok","value":166,"unit":"deg",)"},
        {interrupted, "05P3  oil pressure                      -  interrupted\n",
         R"("result":"interrupted","value":null})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading.gate.text);
        // The text has to match in full, down to its last newline. Of the JSON, a part that shows
        // the case is searched for, so its frame can change without touching this table.
        EXPECT_EQ(ReadingText(c.reading), c.text);
        const std::string document = ReadJson({"COM1", {9600, 8, 0, 2}, 1000}, {c.reading}, 0, {});
        EXPECT_NE(document.find(c.json), std::string::npos) << document;
    }
    EXPECT_EQ(StatusOf(interrupted), EXIT_INTERRUPTED);
}

TEST(Reading, ASuspectOneFailsTheStatus) {
    EXPECT_EQ(StatusOf(Reading("05T2", RESULT_OK, 44)), EXIT_DONE);
    // The value and the driver's result are those of the line above. The doubt alone turns the
    // status from done to failed, so a script that looks at nothing but the exit status does not
    // take a suspect number for a good one.
    EXPECT_EQ(StatusOf(Reading("05T2", RESULT_OK, 44, "shifted")), EXIT_FAILED);
    EXPECT_EQ(StatusOf(Reading("05S1", RESULT_REJECTED, {})), EXIT_REJECTED);
}

TEST(ReadJson, IsOneLineWithLineStatusAndLog) {
    const std::string document =
        ReadJson({"\\\\.\\COM12", {4800, 7, 2, 1}, 150},
                 {Reading("05I1", RESULT_OK, 90), Reading("06I1", RESULT_FAILED, {})}, 2,
                 {"DIVAV: Read Failed. GAS = 06I1 rc = 2"});
    // The first newline is the document's last byte, so a script can read one document per line.
    EXPECT_EQ(document.find('\n'), document.size() - 1);
    const std::string start =
        R"({"command":"read","line":{"port":"\\\\.\\COM12","baud":4800,"data_bits":7,"parity":"odd",)"
        R"("stop_bits":"2","timeout_ms":150},"gates":[{"gate")";
    EXPECT_EQ(document.substr(0, start.size()), start);
    // The status and the log are handed in by the caller and come back at the end of the document,
    // after the gates.
    EXPECT_NE(document.find(R"(],"status":2,"log":["DIVAV: Read Failed. GAS = 06I1 rc = 2"]})"),
              std::string::npos);
}

TEST(Json, EscapesWhatJsonMustAndReplacesWhatIsNotUtf8) {
    const ErrorReport error{Command::READ, "a\"b\\c\nd\x01", EXIT_USAGE, "0\xff"};
    // The expected text is in pieces because a raw string does not turn \xef into a byte, so
    // U+FFFD has to stand in ordinary literals between the raw ones. Bad bytes are replaced in the
    // log just as in the gate.
    EXPECT_EQ(ErrorJson(error, {"DIVAV: Gate Address String '\xe9' too long"}),
              R"({"command":"read","error":"a\"b\\c\nd\u0001","gate":"0)"
              "\xef\xbf\xbd"  // U+FFFD
              R"(","status":64,"log":["DIVAV: Gate Address String ')"
              "\xef\xbf\xbd"
              R"(' too long"]})"
              "\n");
    // Without a command the JSON holds null, and an empty gate leaves its key out instead of
    // giving an empty string.
    const ErrorReport unknown{Command::NONE, "no command (see --help)", EXIT_USAGE, ""};
    EXPECT_EQ(ErrorJson(unknown, {}),
              R"j({"command":null,"error":"no command (see --help)","status":64,"log":[]})j"
              "\n");
    // The text for people is the message behind the program's name; it shows neither the status
    // nor the log.
    EXPECT_EQ(ErrorText(unknown), "zorfr-cli: no command (see --help)\n");
}

TEST(Setpoints, NineValuesEachMarkedWhenTheReplyIsSuspect) {
    // Reading is used here for the gate it parses from the address. The nine values go into the
    // block below.
    SetpointReport report{5, Reading("05S1", RESULT_OK, {}).gate, {RESULT_OK, {}}};
    for (std::size_t k = 0; k < report.block.values.size(); ++k) {
        // Set point k + 1 gets 10 times k, so the values differ and one shown in the wrong row
        // would be noticed. Set point 8 is negative to cover the sign.
        report.block.values[k] = static_cast<int16_t>(k == 7 ? -25 : 10 * k);
    }
    // A field that was not in the reply must not look like a zero. It shows as '?' in the text and
    // as null with the result "missing" in the JSON, while the block as a whole stays "ok".
    report.block.values[8].reset();
    const std::string text = SetpointText(report);
    // 50 characters are the heading, 28 with its newline, and the first row, 22 with its newline.
    EXPECT_EQ(text.substr(0, 50), "panel 05 set points (05S1):\n  set point 1       0\n");
    EXPECT_NE(text.find("  set point 8     -25\n  set point 9       ?  (not in the reply)\n"),
              std::string::npos);
    EXPECT_NE(SetpointJson(report, 0, {})
                  .find(R"("result":"ok","setpoints":[{"setpoint":1,"value":0,"result":"ok"},)"
                        R"({"setpoint":2,"value":10,"result":"ok"},)"),
              std::string::npos)
        << SetpointJson(report, 0, {});
    EXPECT_NE(
        SetpointJson(report, 0, {})
            .find(
                R"({"setpoint":8,"value":-25,"result":"ok"},{"setpoint":9,"value":null,"result":"missing"}])"),
        std::string::npos);

    // From a reply that is not the panel's, no field may pass for a good number: each is marked.
    report.suspect = "junk before the reply (7 bytes)";
    // Searching backwards from position 0 can match nowhere but at the start, so this asks whether
    // the text begins with these three lines.
    EXPECT_EQ(
        SetpointText(report).rfind("panel 05 set points (05S1): suspect: junk before the reply (7 bytes)\n"
                                   "  set point 1       0  suspect\n"
                                   "  set point 2      10  suspect\n",
                                   0),
        0u)
        << SetpointText(report);
    EXPECT_NE(SetpointText(report).find(
                  "  set point 8     -25  suspect\n  set point 9       ?  (not in the reply)\n"),
              std::string::npos);
    const std::string suspect = SetpointJson(report, 2, {});
    EXPECT_NE(suspect.find(R"j("result":"suspect","reason":"junk before the reply (7 bytes)",)j"
                           R"("setpoints":[{"setpoint":1,"value":0,"result":"suspect"},)"),
              std::string::npos)
        << suspect;
    // The missing field keeps its own result and is not marked suspect, as it has no number that
    // could be mistaken for a good one.
    EXPECT_NE(suspect.find(R"({"setpoint":8,"value":-25,"result":"suspect"},{"setpoint":9,"value":null,)"
                           R"("result":"missing"}])"),
              std::string::npos)
        << suspect;
    report.suspect.reset();
    // The values set above are still in the block, yet a failed read shows none of them: the text
    // is a single line and setpoints is null.
    report.block.result = RESULT_FAILED;
    EXPECT_EQ(SetpointText(report),
              "panel 05 set points (05S1): failed: no reply the driver could take (4 tries)\n");
    EXPECT_NE(SetpointJson(report, 2, {}).find(R"("result":"failed","setpoints":null,"status":2)"),
              std::string::npos);
}

TEST(StartStop, SaysWhatThePanelDid) {
    // Whether the command was sent is not given here; the JSON checked further down shows that it
    // counts as sent unless a test says otherwise.
    WriteReport report{Command::START, 5, Reading("05R", RESULT_OK, {}).gate, RESULT_OK};
    EXPECT_EQ(WriteText(report), "panel 05: start acknowledged\n");
    report.result = RESULT_REJECTED;
    EXPECT_EQ(WriteText(report), "panel 05: start refused by the panel (it obeys only in remote mode)\n");
    // Not acknowledged is never not obeyed: its answer may have been lost.
    report.command = Command::STOP;
    report.result = RESULT_FAILED;
    // The flag is a stored field and does not follow by itself when result or sent is changed, so
    // it is worked out again before the outputs are compared.
    report.may_have_obeyed = MayHaveObeyed(report);
    EXPECT_EQ(WriteText(report),
              "panel 05: stop not acknowledged: no reply the driver could take (4 tries); the panel may have "
              "obeyed\n  check the compressor before sending it again\n");
    EXPECT_EQ(
        WriteJson(report, 2, {}),
        R"({"command":"stop","panel":5,"gate":"05R","result":"failed","sent":true,"may_have_obeyed":true,"status":2,"log":[]})"
        "\n");
    // A state read afterwards takes the place of the advice to check the compressor. When that
    // read fails as well, as in the next step, the state is given as unknown together with the
    // reason.
    report.state_after = Reading("05I3", RESULT_OK, 0);
    EXPECT_EQ(WriteText(report),
              "panel 05: stop not acknowledged: no reply the driver could take (4 tries); the panel may have "
              "obeyed\n  compressor state now: off (05I3, read when the line was quiet)\n");
    EXPECT_NE(WriteJson(report, 2, {}).find(R"("state_after":{"gate":"05I3",)"), std::string::npos);
    report.state_after = Reading("05I3", RESULT_FAILED, {});
    EXPECT_NE(WriteText(report).find("compressor state now: unknown (05I3 failed: "), std::string::npos)
        << WriteText(report);
    report.state_after.reset();
    // Cut short by Ctrl-C: a command that went out may have been obeyed.
    report.interrupted = true;
    // The result is still RESULT_FAILED from above; the interruption now decides the wording.
    EXPECT_EQ(WriteText(report),
              "panel 05: stop sent, but interrupted before it was acknowledged: check the compressor before "
              "trying again\n");
    // A command that did not go out cannot have been obeyed, so the flag worked out next is false,
    // although the result is still a failure.
    report.sent = false;
    report.may_have_obeyed = MayHaveObeyed(report);
    EXPECT_EQ(WriteText(report), "panel 05: stop not sent (interrupted)\n");
    EXPECT_NE(WriteJson(report, 130, {})
                  .find(R"("result":"interrupted","sent":false,"may_have_obeyed":false,"status":130)"),
              std::string::npos);
}

// A start or stop may have been obeyed unless the panel acknowledged it, or refused it in its own words with
// nothing else on the line: an answer lost, cut short or late leaves it open.
TEST(StartStop, MayHaveBeenObeyedUnlessTheAnswerWasClean) {
    using judge::AttemptOutcome;
    using judge::Verdict;
    // The attempts the cases are put together from. A silent one brought no byte at all; cut_short
    // brought 2 of 5, and those may be what is left of an acknowledgement.
    const judge::AttemptReport silent{1, AttemptOutcome::SILENT, 0, 5, 1000.0, 1000};
    const judge::AttemptReport silent_2{2, AttemptOutcome::SILENT, 0, 5, 1000.0, 1000};
    const judge::AttemptReport cut_short{1, AttemptOutcome::SHORT, 2, 5, 1000.0, 1000};
    const judge::AttemptReport answered_2{2, AttemptOutcome::ANSWERED, 5, 5, 8.0, 1000};
    const judge::AttemptReport answered{1, AttemptOutcome::ANSWERED, 5, 5, 8.0, 1000};
    // The same attempts and verdict as in the case "refused after a silent try", but with a
    // lateness of 1500 ms. That alone turns the expected answer from false to true, as a late
    // refusal cannot be tied to one command for certain.
    judge::Judgement late_refusal = Judged(Verdict::REJECTED, {}, {silent, answered_2}, 2);
    late_refusal.late_ms = 1500;
    struct Case {
        const char* name;
        int32_t result;
        judge::Judgement how;
        bool may;
    };
    // A short answer followed by a refusal leaves the question open, because the first command may
    // have been obeyed. Followed by an acknowledgement it no longer matters, since the panel
    // confirmed the command. RESULT_OK is not enough on its own: with the verdict SUSPECT the
    // acknowledgement itself is in doubt.
    const Case cases[] = {
        {"no answer at all", RESULT_FAILED, Judged(Verdict::FAILED, {}, {silent, silent_2}), true},
        {"cut short, then none", RESULT_FAILED, Judged(Verdict::FAILED, {}, {cut_short, silent_2}), true},
        {"refused after a short answer", RESULT_REJECTED,
         Judged(Verdict::REJECTED, {}, {cut_short, answered_2}, 2), true},
        {"refused late", RESULT_REJECTED, late_refusal, true},
        {"refused", RESULT_REJECTED, Judged(Verdict::REJECTED, {}, {answered}, 1), false},
        {"refused after a silent try", RESULT_REJECTED,
         Judged(Verdict::REJECTED, {}, {silent, answered_2}, 2), false},
        {"acknowledged after a short answer", RESULT_OK,
         Judged(Verdict::GOOD, {}, {cut_short, answered_2}, 2), false},
        {"acknowledged with junk", RESULT_OK, Judged(Verdict::SUSPECT, {}, {answered}, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteReport report{Command::START, 5, Reading("05R", RESULT_OK, {}).gate, c.result};
        // Has to be set before MayHaveObeyed is asked, which weighs the judgement as well as the
        // result: "refused" and "refused late" have the same result and differ here alone.
        report.how = c.how;
        EXPECT_EQ(MayHaveObeyed(report), c.may);
        report.may_have_obeyed = MayHaveObeyed(report);
        // Checked both ways: the warning must be there when the flag is true and absent when it is
        // false. The JSON is held to the same flag below.
        EXPECT_EQ(WriteText(report).find("the panel may have obeyed") != std::string::npos, c.may)
            << WriteText(report);
        EXPECT_NE(
            WriteJson(report, 1, {}).find(c.may ? R"("may_have_obeyed":true)" : R"("may_have_obeyed":false)"),
            std::string::npos);
    }
}

TEST(Scan, ListsWhoAnswers) {
    // The 0.6 s in the heading are the 150 ms timeout times the driver's 4 tries. A panel that
    // answers costs far less, so the heading speaks of silent ones.
    ScanReport scan{{"COM3", {9600, 8, 0, 2}, 150}, 1, 3, {}, false};
    // Each entry holds the panel, its result and value, and whether it answers. Left out, as for 1
    // and 3, that last field is false.
    scan.panels = {{1, {RESULT_FAILED, {}}}, {2, {RESULT_OK, 90}, true}, {3, {RESULT_FAILED, {}}}};
    EXPECT_EQ(
        ScanHeading(scan),
        "scan of panels 01-03 on COM3 at 9600 8E1\n  reply timeout 150 ms: about 0.6 s for each panel that "
        "does not answer\n");
    EXPECT_EQ(ScanFound(scan.panels[1]), "  panel 02 answers (slide valve 90 %)\n");
    EXPECT_EQ(ScanSummary(scan), "1 of 3 panels answer: 02\n");
    EXPECT_NE(
        ScanJson(scan, 0, {})
            .find(R"("from":1,"to":3,"interrupted":false,"answering":[2],"late":[],"panels":[{"panel":1,)"
                  R"("answers":false,"result":"failed"},{"panel":2,"answers":true,"result":"ok"})"),
        std::string::npos);

    // A late panel is listed with what to do; a reply that was not its own is not counted, and says why.
    scan.panels[2] = {3, {RESULT_OK, 75}, true, 420.0, "raise --timeout to 600 ms or more"};
    EXPECT_EQ(ScanFound(scan.panels[2]),
              "  panel 03 answers after 420 ms (slide valve 75 %): raise --timeout to 600 ms or more\n");
    // A value was read, 75 as for panel 03, but the entry does not count as an answer and its last
    // field says why. The summary therefore still finds 2 of 3.
    scan.panels[0] = {1, {RESULT_OK, 75}, false, std::nullopt, "", "may be the late reply to 03I1"};
    EXPECT_EQ(ScanFound(scan.panels[0]), "  panel 01 not counted: may be the late reply to 03I1\n");
    EXPECT_EQ(ScanSummary(scan), "2 of 3 panels answer: 02 03 (late: 03)\n");
    EXPECT_NE(ScanJson(scan, 0, {})
                  .find(R"("answering":[2,3],"late":[3],"panels":[{"panel":1,"answers":false,"result":"ok",)"
                        R"("doubt":"may be the late reply to 03I1"})"),
              std::string::npos)
        << ScanJson(scan, 0, {});
    EXPECT_NE(ScanJson(scan, 0, {}).find(R"("late_ms":420.0,"check":"raise --timeout to 600 ms or more"})"),
              std::string::npos);
    // Replacing the list also drops the lateness and the doubt set above. With no answer left, the
    // summary adds its general advice on port, settings and wiring.
    scan.panels = {{1, {RESULT_FAILED, {}}}, {2, {RESULT_FAILED, {}}}, {3, {RESULT_FAILED, {}}}};
    scan.interrupted = true;
    EXPECT_EQ(
        ScanSummary(scan),
        "interrupted after 3 panels: no panel answers of 3 tried (check the port, the line settings and the "
        "wiring)\n");
    // Stopped in the first pass: what answered it is said, and not counted.
    scan.first_pass = true;
    // One try per number makes 3 times 150 ms, which is 0.45 s and is given as about 0.5 s. The
    // second argument asks for this heading, which names both passes.
    EXPECT_EQ(
        ScanHeading(scan, true),
        "scan of panels 01-03 on COM3 at 9600 8E1\n  reply timeout 150 ms: one try per number first (about "
        "0.5 s),\n  then each number that answered is read through the driver\n");
    // Having been heard is kept apart from answering: 02 is named for the first pass, but it does
    // not count as a panel that answers until the driver has read it.
    scan.panels[1].heard = true;
    EXPECT_EQ(ScanSummary(scan),
              "interrupted after 3 of 3 numbers, in the first pass: 02 answered it, not yet read through the "
              "driver\n");
    scan.first_pass = false;
    scan.panels[1].heard = false;

    // What the panel lines found is named; the wiring only when nothing came back at all.
    scan.interrupted = false;
    scan.panels[1].heard = true;
    // A cause that was found takes the place of the general advice on port, settings and wiring.
    scan.panels[1].causes = {"echo on the line (the commands come back)"};
    EXPECT_EQ(ScanSummary(scan), "no panel answers of 3 tried: echo on the line (the commands come back)\n");
    // One cause was set, yet two are expected: "late panels: 03" is derived from the panels and
    // follows what was found on the line, in the text and in the JSON.
    scan.panels[2] = {3, {RESULT_OK, 75}, true, 420.0, "raise --timeout to 600 ms or more"};
    EXPECT_EQ(
        ScanSummary(scan),
        "1 of 3 panels answer: 03 (late: 03); on the line: echo on the line (the commands come back); late "
        "panels: 03\n");
    EXPECT_NE(
        ScanJson(scan, 0, {})
            .find(R"json("causes":["echo on the line (the commands come back)","late panels: 03"])json"),
        std::string::npos);
}

// The doctor's own port waits as long as the driver would: the heading gives that time, and why it is not
// the one set.
TEST(Doctor, HeadingGivesTheDriversTimeout) {
    // 105 is the time that was set and 110 the next multiple of 10 above it. The second call gives
    // no such time, and the note in brackets goes away.
    EXPECT_EQ(DoctorHeading({"COM3", {9600, 8, 0, 2}, 110, 105}, 5),
              "doctor: the line to panel 05 on COM3 at 9600 8E1, reply timeout 110 ms (105 rounded up to the "
              "driver's 10 ms ticks)\n");
    EXPECT_EQ(DoctorHeading({"COM3", {9600, 8, 0, 2}, 200}, 5),
              "doctor: the line to panel 05 on COM3 at 9600 8E1, reply timeout 200 ms\n");
}

TEST(ProgressBar, FillsWithTheDoneShareAndFitsTheWidth) {
    // The text from ']' on takes 23 of the 59 characters, so ']' is at index 36 and 35 cells lie
    // before it, from index 1. Half of them, rounded down, are filled: 17 cells, which puts the
    // first dot at index 18. The bar stays one column short of the width.
    const std::string bar = ProgressBar(3, 6, 4, 1, 60);
    EXPECT_EQ(bar.size(), 59u);
    EXPECT_EQ(bar.substr(bar.find(']')), "] 3/6 panel 04, 1 found");
    EXPECT_EQ(bar.find('.'), 1 + (bar.find(']') - 1) / 2);
}

TEST(Poll, LinesAlignUnderTheirGatesWhateverTheCellHolds) {
    // 45 ms and an offset of 120 minutes, which must come out as .045 with its leading zero and as
    // +02:00.
    const WallTime time{2024, 5, 1, 12, 0, 3, 45, 120};
    PollRound round{1,
                    time,
                    {500, 0, 0, 12, false, 0},
                    {{Reading("05I3", RESULT_OK, 1)},
                     {Reading("05T1", RESULT_FAILED, {})},
                     {Reading("05I2", RESULT_OK, 12345)}},
                    ""};
    EXPECT_EQ(PollHeader(round.gates), "time                     05I3           05T1      05I2\n");
    // 12345 has no mode name, so its text would be "12345 (unknown)", 15 characters. It is cut to
    // the 8 of its column, with '~' as the last to show the cut. A failed read puts "failed" in
    // its cell, so the columns after it do not move.
    EXPECT_EQ(PollRow(round), "2024-05-01 12:00:03.045  running        failed    12345 (~\n");
    EXPECT_NE(PollJson(round, 2, {})
                  .find(R"({"command":"poll","round":1,"time":"2024-05-01T12:00:03.045+02:00",)"
                        R"("elapsed_ms":0,"took_ms":12,"overran":false,)"),
              std::string::npos);
    // The offset is in minutes: 330 are 5 hours and 30 minutes, and the minus sign stands in front
    // of both.
    EXPECT_EQ(IsoTime({2024, 12, 31, 23, 59, 59, 999, -330}), "2024-12-31T23:59:59.999-05:30");
}

TEST(Config, ShowsEachSettingAndWhereItCameFrom) {
    // Which fields matter depends on the source: a file has a path and a line, the command line
    // and the environment have a name, and the driver and the built-in default have neither.
    const auto origin = [](Source source, std::string file, int line, std::string name) {
        return Origin{source, std::move(file), line, std::move(name)};
    };
    ConfigReport config{};
    config.line.port = {"COM3", origin(Source::SITE_FILE, "C:\\cli\\zorfr-cli.ini", 2, "")};
    config.line.baud = {4800, origin(Source::COMMAND_LINE, "", 0, "--baud")};
    config.line.data_bits = {8, origin(Source::DRIVER, "", 0, "")};
    // Settings are held as codes and shown in words: parity 2 appears as "even", and the stop bits
    // code 0 on the next line as 1.
    config.line.parity = {2, origin(Source::CONFIG_FILE, "hall2.ini", 3, "")};
    config.line.stop_bits = {0, origin(Source::DRIVER, "", 0, "")};
    config.line.timeout_ms = {1000, origin(Source::DEFAULT, "", 0, "")};
    config.scan_timeout_ms = 150;
    config.poll_gates = {std::vector<std::string>{"05I1", "05P1"}, origin(Source::ENVIRONMENT, "", 0, "X")};
    config.files = {{"C:\\cli\\zorfr-cli.ini", Source::SITE_FILE, true},
                    {"hall2.ini", Source::CONFIG_FILE, true}};
    // The scan's timeout has no row of its own and shares the one of the timeout. The files that
    // were read follow the settings.
    EXPECT_EQ(ConfigText(config),
              "port        COM3                  C:\\cli\\zorfr-cli.ini line 2\n"
              "baud        4800                  command line (--baud)\n"
              "data bits   8                     driver default\n"
              "parity      even                  --config hall2.ini line 3\n"
              "stop bits   1                     driver default\n"
              "timeout     1000 ms, scan 150 ms  default\n"
              "poll gates  05I1 05P1             environment X\n"
              "site file   C:\\cli\\zorfr-cli.ini\n"
              "--config    hall2.ini\n");
    const std::string json = ConfigJson(config, {});
    // Each source has a fixed name here and brings the details that apply to it: file and line for
    // the site file, the option's name for the command line, nothing more for the driver.
    EXPECT_NE(
        json.find(R"({"command":"config","settings":{"port":{"value":"COM3","source":"site-file",)"
                  R"("file":"C:\\cli\\zorfr-cli.ini","line":2},"baud":{"value":4800,"source":"command-line",)"
                  R"("name":"--baud"},"data_bits":{"value":8,"source":"driver"},"parity":{"value":"even",)"),
        std::string::npos)
        << json;
    // Unlike in the text, the scan's timeout is a setting of its own here, with its own source,
    // and the gates are an array.
    EXPECT_NE(
        json.find(
            R"("scan_timeout_ms":{"value":150,"source":"default"},"poll_gates":{"value":["05I1","05P1"],)"),
        std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("files":[{"path":"C:\\cli\\zorfr-cli.ini","source":"site-file","read":true},)"),
              std::string::npos)
        << json;
}

TEST(Info, ConvertsTheBannerAndNamesTheDefaults) {
    // The frame characters become several bytes each in UTF-8, while the letter and the spaces
    // pass through unchanged.
    EXPECT_EQ(Cp437ToUtf8("\xDA\xC4\xBF\xB3 Z \xB0\xB1\xB2\xDB\xC0\xD9"), "┌─┐│ Z ░▒▓█└┘");
    const InfoReport info{"Compressor", "\n\xB3 x \xB3\n", {9600, 8, 0, 2}, "C:\\cli\\zorfr.dll"};
    // The text leaves the banner out. The JSON below carries it, converted to UTF-8 and with its
    // newlines escaped, so the document stays on one line.
    EXPECT_EQ(
        InfoText(info),
        "device type   Compressor\ndefaults      9600 baud, 8 data bits, even parity, 1 stop bit (9600 8E1)\n"
        "driver        C:\\cli\\zorfr.dll\n");
    EXPECT_NE(
        InfoJson(info).find(R"("banner":"\n│ x │\n","defaults":{"baud":9600,"data_bits":8,"parity":"even",)"
                            R"("stop_bits":"1"},"driver":"C:\\cli\\zorfr.dll","status":0)"),
        std::string::npos);
}

}  // namespace
}  // namespace zorfr::cli
