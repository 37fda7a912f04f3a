// Where poll's rounds go, each fed the same rounds: the screen (a live table on a console, a line per round
// otherwise, or JSON Lines), the CSV log, and the trend drawn when the poll ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/commands/support.h"

namespace zorfr::cli {

class PollSink {
  public:
    virtual ~PollSink() = default;
    // `log`: the driver's messages during the round.
    virtual void Round(const PollRound& round, int status, const std::vector<std::string>& log) = 0;
    virtual void End(const PollTrend& trend) { (void)trend; }
    // A round still being read, whose `under_way` says what it is doing; only the live table shows it.
    virtual void Progress(const PollRound& round) { (void)round; }
};

using PollSinks = std::vector<std::unique_ptr<PollSink>>;

// The screen's look: JSON Lines with --json, the live table on a console, lines otherwise; none when the
// CSV log takes standard output.
enum class Look { NONE, JSON, LIVE, LINES };
Look LookOf(const Context& context);

// Creates the files poll's options name, before any round, so that a bad path costs no poll; reports the
// first that cannot be written and gives none.
std::optional<PollSinks> OpenSinks(Context& context, const LineReport& line);

}  // namespace zorfr::cli
