// What listen shows: a line per request of the host's (text or JSON), the live table by panel and by gate
// fitted to the console, and the summary at the end with what the host's own settings evidently are.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/listen/decoder.h"
#include "tools/common/console/terminal.h"

namespace zorfr::cli::listen {

// The judge's problems in a word or two, for counts and JSON: "late", "no answer", "junk before".
std::string_view ProblemName(judge::Problem problem);

struct PanelTally {
    int commands = 0;  // every try on the line
    int answers = 0;   // tries with a whole reply
    int late = 0;      // requests with a late reply
    int faulted = 0;   // requests not good
    std::string last;  // the last value the host was given, with its verdict
};

struct GateTally {
    int requests = 0;
    int good = 0;
    int suspect = 0;
    int failed = 0;  // failed or refused
    std::string last;
    std::string verdict;  // of the last
};

class Tally {
  public:
    void Add(const HostRequest& request);

    int requests() const { return requests_; }
    int commands() const { return commands_; }
    const std::map<std::string, PanelTally>& panels() const { return panels_; }
    const std::map<std::string, GateTally>& gates() const { return gates_; }
    // Each problem's name and how many requests it was found in.
    const std::map<std::string, int>& problems() const { return problems_; }
    const std::optional<double>& slowest_ms() const { return slowest_ms_; }

  private:
    int requests_ = 0;
    int commands_ = 0;
    std::map<std::string, PanelTally> panels_;
    std::map<std::string, GateTally> gates_;
    std::map<std::string, int> problems_;
    std::optional<double> slowest_ms_;  // the slowest reply after its command, late ones included
};

// "12:00:01.250 05T2 #05TD  3 tries: good 177 °F (answered on attempt 3 of 4 after 12.0 ms ...)"
std::string RequestText(const HostRequest& request, const std::string& time);
// `time`: when its first command was heard, as IsoTime writes it.
std::string RequestJson(const HostRequest& request, const std::string& time);

// The time of day `ms` before `time`: a request is shown once its tries are over, at the time it began.
tools::WallTime Before(const tools::WallTime& time, double ms);

struct Fit {
    int width;
    int height;
};
std::string ListenTable(const Tally& tally, const std::string& heading, Fit fit);

struct Evident {
    std::optional<double> timeout_ms;
    int most_tries = 0;
    std::size_t host_junk = 0;  // bytes the host sent that make no command
};
std::string SummaryText(const Tally& tally, const Evident& evident);
std::string SummaryJson(const Tally& tally, const Evident& evident);

}  // namespace zorfr::cli::listen
