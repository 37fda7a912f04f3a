// What a command found out, before it is written as text or JSON; and the exit status it leads to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "tools/cli/command_line/options.h"
#include "tools/common/console/terminal.h"
#include "tools/common/exit_status.h"
#include "tools/common/session.h"
#include "tools/common/settings.h"
#include "tools/judge/judge.h"

namespace zorfr::cli {

// Besides every tool's (tools/common/exit_status.h): a panel refused what was asked.
constexpr int EXIT_REJECTED = 1;
using tools::EXIT_DONE;
using tools::EXIT_FAILED;

// The driver's results are the exit statuses (RESULT_REJECTED is EXIT_REJECTED, RESULT_FAILED EXIT_FAILED),
// and the worse of two is the greater.
static_assert(RESULT_REJECTED == EXIT_REJECTED && RESULT_FAILED == EXIT_FAILED);

struct LineReport {
    std::string port;
    LineSettings line;
    int32_t timeout_ms;                                      // the driver's: whole ticks of 10 ms
    std::optional<int32_t> timeout_given_ms = std::nullopt;  // the one set, when the ticks rounded it
};

struct InfoReport {
    std::string device_type;
    std::string banner;  // code page 437
    LineSettings defaults;
    std::string driver;
};

struct GateReading {
    Gate gate;
    GateValue value;
    // The driver takes a reply by its length; what the tool learns beyond that (the judgement of a trace)
    // can find a reply it accepted not well-formed. The reason, when so: shown as suspect, counted as failed.
    std::optional<std::string> suspect;
    std::optional<judge::Judgement> how = std::nullopt;  // what the trace showed; none when not watched
    bool interrupted = false;                            // a stop cut the read short, or came before it
    // Readings made before this one, which came on a line that was not quiet when the run began.
    std::vector<judge::Judgement> first_tries = {};
    // Not read: poll passed it over this round, as its panel had just failed another gate (the address).
    std::optional<std::string> passed_over = std::nullopt;
};

enum class Outcome { OK, SUSPECT, REJECTED, FAILED, INTERRUPTED, SKIPPED };
Outcome OutcomeOf(const GateReading& reading);
std::string OutcomeName(Outcome outcome);  // ok, suspect, rejected, failed, interrupted, skipped
// The exit status a reading leads to: a suspect one is a failure.
int StatusOf(const GateReading& reading);

struct SetpointReport {
    int panel;
    Gate gate;
    BlockValue block;
    std::optional<std::string> suspect = std::nullopt;  // as for a gate's reading
    std::optional<judge::Judgement> how = std::nullopt;
    bool interrupted = false;
    std::vector<judge::Judgement> first_tries = {};  // as for a gate's reading
};

// A set point of a block read as it is shown: its value and what can be said of it. Until the judgement
// names the fields a suspect screen put in doubt, every field of a suspect block is suspect.
enum class FieldMark { OK, SUSPECT, MISSING };  // MISSING: the reply held no value for it
struct SetpointField {
    std::optional<int16_t> value;
    FieldMark mark;
};
std::vector<SetpointField> SetpointFields(const SetpointReport& report);
std::string FieldMarkName(FieldMark mark);  // ok, suspect, missing

struct WriteReport {
    Command command;  // START or STOP
    int panel;
    Gate gate;
    int32_t result;
    std::optional<std::string> suspect = std::nullopt;  // an acknowledgement a panel never sends
    std::optional<judge::Judgement> how = std::nullopt;
    bool interrupted = false;
    bool sent = true;  // false: a stop kept the command off the line
    // Sent, and neither acknowledged nor refused in the panel's own words on a quiet line: the panel may have
    // obeyed (an answer lost, cut short or late), so its compressor state is read after, on a quiet line.
    bool may_have_obeyed = false;
    std::optional<GateReading> state_after = std::nullopt;  // NNI3, when it was read
};

// Whether a start or stop that was sent may have been obeyed without the tool knowing it: anything but an
// acknowledgement, or a refusal in the panel's own words with nothing else on the line (no answer cut short
// or late, no bytes unasked). A stop request that cut it short leaves it open too.
bool MayHaveObeyed(const WriteReport& report);

struct ScanEntry {
    int panel;
    GateValue value;       // of the panel's slide valve position
    bool answers = false;  // two well-formed answers in a row (the driver's word when the line is not seen)
    std::optional<double> late_ms = std::nullopt;  // it answers only after this long
    std::string late_check = {};                   // what to do about it
    std::string doubt = {};                        // why an answer was not counted
    bool interrupted = false;
    bool heard = false;                    // bytes came back to its commands, whatever they were
    std::vector<std::string> causes = {};  // what its readings found wrong on the line ("echo on the line")
};

struct ScanReport {
    LineReport line;
    int from;
    int to;
    std::vector<ScanEntry> panels;  // every panel tried, in order
    bool interrupted = false;
    bool first_pass = false;  // one try per number on the tool's own port came first
};

// What the scan's panel lines found on the line, each once, late panels last ("late panels: 03").
std::vector<std::string> ScanCauses(const ScanReport& scan);

// The last good reading of a gate, shown marked as stale while its reads fail.
struct GoodValue {
    int16_t value;
    int64_t elapsed_ms;  // when its round started, from the poll's first round
};

// How many of a gate's latest rounds its sparkline shows.
constexpr std::size_t RECENT_ROUNDS = 16;

// A gate's running tally while polling.
struct PollGate {
    GateReading last;
    int ok = 0;
    int failed = 0;
    std::optional<GoodValue> last_good{};
    std::vector<std::optional<int16_t>> recent{};   // good values of the latest rounds, oldest first
    int retries = 0;                                // attempts beyond the first, over all rounds
    std::optional<double> reply_ms = std::nullopt;  // of the last reply, after its command
};

// A command that could not do its work: bad usage (status 64), or a failure before it had results.
struct ErrorReport {
    Command command;   // NONE when the command line named none
    std::string what;  // one line
    int status;
    std::string gate;  // the address at fault, when the error is about one
};

// The settings a command would use, and where each comes from.
struct ConfigReport {
    LineInForce line;  // for every command but scan
    int32_t scan_timeout_ms;
    Setting<std::vector<std::string>> poll_gates;
    std::vector<ConfigFileUse> files;
};

// How a round kept to poll's schedule.
struct RoundTiming {
    int32_t period_ms;   // 0: rounds back to back
    int64_t elapsed_ms;  // from the first round's start to this one's, on a monotonic clock
    int64_t late_ms;     // after its due time
    int64_t took_ms;
    bool overran;               // it ran past the next round's due time
    int overruns;               // rounds so far that did
    int64_t waited_ms = 0;      // of took_ms, waiting for late replies before the next command
    double driver_ms = 0;       // of took_ms, in the driver's own requests; 0 when the line is not seen
    int64_t skipped = 0;        // the due times it ran past: rounds in which no gate was read
    int64_t skipped_total = 0;  // due times passed over so far: one overrun may pass over several
};

struct PollRound {
    int round;
    WallTime time;  // when it started
    RoundTiming timing;
    std::vector<PollGate> gates;
    std::string last_message;  // the driver's latest log line, if any
    // Panels that did not answer a gate this round, each with that gate ("05I3"): their other gates were
    // passed over, and the next round tries one gate of theirs again.
    std::vector<std::pair<int, std::string>> silent = {};
    std::string under_way =
        {};  // while the next round is read: what it is doing ("reading 05I3, try 2 of 4")
};

// A gate's reading in one round, as the trend keeps it.
struct TrendPoint {
    Outcome outcome;
    std::optional<int16_t> value;
};

// Every round of a poll, for the chart drawn when it ends.
struct PollTrend {
    std::string port;
    WallTime first{};  // the first round's start
    int32_t period_ms = 0;
    std::vector<Gate> gates;
    std::vector<int64_t> elapsed_ms;              // each round's start, from the first
    std::vector<int64_t> skipped;                 // by round: the rounds not read after it (see RoundTiming)
    std::vector<std::vector<TrendPoint>> points;  // by gate, then by round
};

}  // namespace zorfr::cli
