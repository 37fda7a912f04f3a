// Faults a panel can be told to show, queued per panel, or drawn at random for each command.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "tools/sim/schedule.h"
#include "tools/sim/text.h"

namespace zorfr::sim {

enum class FaultKind { SILENT, SHORT, PIECES, LATE, GARBAGE, REFUSE };

struct FaultKindInfo {
    FaultKind kind;
    std::string_view name;
    int default_arg;  // -1: half the reply (short); unused by kinds without an argument
    std::string_view help;
};

extern const std::array<FaultKindInfo, 6> FAULT_KINDS;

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

// The reply with the fault applied; nothing when the fault keeps it from going out. REFUSE is applied
// when the reply is built and passes the reply through here.
std::optional<Outgoing> Distort(const Fault& fault, std::string reply);

// A panel's queued faults, applied in the order given.
class FaultQueue {
  public:
    void Add(const Fault& fault) { queue_.push_back(fault); }
    void Clear() { queue_.clear(); }
    std::size_t size() const { return queue_.size(); }
    // The fault for the next command, counted off. A refuse waits for a start or stop; the commands
    // before it pass unharmed and the faults behind it wait too.
    std::optional<Fault> Take(bool start_stop);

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
