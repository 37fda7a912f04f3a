// Faults a panel can be told to show, queued per panel, or drawn at random for each command.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "tools/sim/line_settings.h"
#include "tools/sim/schedule.h"
#include "tools/sim/text.h"

namespace zorfr::sim {

enum class FaultKind { SILENT, SHORT, PIECES, LATE, GARBAGE, REFUSE, ECHO, BABBLE, WRONG_SETTINGS, SLOW };

struct FaultKindInfo {
    FaultKind kind;
    std::string_view name;
    int default_arg;  // -1: worked out from the reply or the line (short, wrong-settings)
    int min_arg;      // min_arg > max_arg: the kind takes no argument
    int max_arg;
    bool random;  // drawn by --random-faults
    std::string_view help;
};

extern const std::array<FaultKindInfo, 10> FAULT_KINDS;

constexpr int ALWAYS = -1;

struct Fault {
    FaultKind kind = FaultKind::SILENT;
    int count = 1;  // commands it still applies to, or ALWAYS
    int arg = 0;
};

// From the parts of KIND[:COUNT[:ARG]] or of the control's KIND [COUNT] [ARG]; empty parts take defaults.
Result<Fault> MakeFault(std::string_view kind, std::string_view count, std::string_view arg);

std::string_view FaultName(FaultKind kind);

// "late 1500", as the trace shows an injected fault.
std::string DescribeFault(const Fault& fault);

// Lines for --help.
std::string FaultHelp();

// What a fault may need besides the reply.
struct FaultContext {
    std::string_view command;  // the command's bytes, for an echo
    LineSettings line;         // the line's settings, for wrong-settings
};

struct Distorted {
    std::optional<Outgoing> reply;  // nothing: no reply at all
    std::string detail;             // for the trace, beyond the fault's name
};

// The reply with the fault applied. REFUSE is applied when the reply is built and BABBLE beside the replies
// (see Babble); both pass the reply through here.
Distorted Distort(const Fault& fault, std::string reply, const FaultContext& context);

// The speed a panel with the wrong settings sends at.
int WrongBaud(const Fault& fault, const LineSettings& line);

// A panel's queued faults, applied in the order given.
class FaultQueue {
  public:
    void Add(const Fault& fault) { queue_.push_back(fault); }
    void Clear() { queue_.clear(); }
    std::size_t size() const { return queue_.size(); }
    // The fault for the next command, counted off. A refuse waits for a start or stop; the commands
    // before it pass unharmed and the faults behind it wait too. A babble whose commands are used up goes
    // on until the next command comes, and makes way for the fault behind it then.
    std::optional<Fault> Take(bool start_stop);
    // The fault at the head of the queue (the one babbling, if it is a babble); nothing when none is.
    const Fault* Current() const { return queue_.empty() ? nullptr : &queue_.front(); }

  private:
    std::deque<Fault> queue_;
};

// Seeded, so that a run can be repeated: the generator's sequence is fixed by the standard.
class RandomFaults {
  public:
    RandomFaults(double rate, std::uint32_t seed) : rate_(rate), generator_(seed) {}
    // A fault of a random kind, with the kind's default argument, with probability rate.
    std::optional<Fault> Draw(bool start_stop);

  private:
    double rate_;
    std::mt19937 generator_;
};

}  // namespace zorfr::sim
