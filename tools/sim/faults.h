// Faults a panel can be told to show, queued per panel, or drawn at random for each command. One fault may
// join several kinds (late+garbage) that then apply to the same commands; which kinds may be joined is a
// column of the kinds' table.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/line_settings.h"
#include "tools/sim/schedule.h"
#include "tools/sim/words.h"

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
    unsigned joins;              // the kinds (bits by FaultKind) it may share a command with
    std::string_view joins_not;  // why not the others, when that is this kind's doing
};

extern const std::array<FaultKindInfo, 10> FAULT_KINDS;

constexpr int ALWAYS = -1;

constexpr unsigned KindBit(FaultKind kind) {
    return 1U << static_cast<unsigned>(kind);
}

struct FaultPart {
    FaultKind kind;
    int arg;
};

struct Fault {
    FaultKind kind = FaultKind::SILENT;  // the first kind
    int count = 1;                       // commands it still applies to, or ALWAYS
    int arg = 0;
    std::vector<FaultPart> with{};  // the kinds joined to the first, on the same commands
};

// From the parts of KIND[:COUNT[:ARG]] or of the control's KIND [COUNT] [ARG]; empty parts take defaults.
// KIND may join kinds with '+' (late+garbage), ARG then gives theirs in the same order (1500+9; an empty
// one, or one left off, takes the kind's default). Kinds that cannot share a command are refused.
Result<Fault> MakeFault(std::string_view kind, std::string_view count, std::string_view arg);

std::string_view FaultName(FaultKind kind);

// Every kind of the fault, the first one first.
std::vector<FaultPart> PartsOf(const Fault& fault);
bool Has(const Fault& fault, FaultKind kind);

// "late 1500", "late 1500+garbage 7", as the trace shows an injected fault.
std::string DescribeFault(const Fault& fault);
// "late+garbage"
std::string KindsOf(const Fault& fault);

// Lines for --help: the kinds, and the table of those that may share a command.
std::string FaultHelp();
std::string JoinHelp();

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

// The speed a panel with the wrong settings sends at (the fault's first kind).
int WrongBaud(const Fault& fault, const LineSettings& line);

// A panel's queued faults, applied in the order given.
class FaultQueue {
  public:
    // Refused when a fault queued before it holds for always: it would never apply.
    Refusal Add(const Fault& fault);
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

// The lateness a random late fault is drawn from, in ms, both ends included.
struct LateRange {
    int low = 1500;  // the late kind's default
    int high = 1500;
};

// "1500" or "200-3000".
Result<LateRange> ParseLateRange(std::string_view text);

// Seeded, so that a run can be repeated: the generator's sequence is fixed by the standard.
class RandomFaults {
  public:
    RandomFaults(double rate, std::uint32_t seed, LateRange late = {})
        : rate_(rate), late_(late), generator_(seed) {}
    // A fault of a random kind with probability rate: with the kind's default argument, a late one's
    // drawn from the late range (a range of one value draws nothing, so that a seed repeats its run).
    std::optional<Fault> Draw(bool start_stop);

  private:
    double rate_;
    LateRange late_;
    std::mt19937 generator_;
};

}  // namespace zorfr::sim
