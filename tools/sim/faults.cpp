#include "tools/sim/faults.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "tools/sim/misread.h"

namespace zorfr::sim {

constexpr int ANY = std::numeric_limits<int>::max();

// In the order of FaultKind.
const std::array<FaultKindInfo, 10> FAULT_KINDS = {{
    {FaultKind::SILENT, "silent", 0, 1, 0, true,
     "no reply (the command is lost: a start or stop is not obeyed)"},
    {FaultKind::SHORT, "short", -1, 0, ANY, true, "only ARG bytes of the reply (default half, never all)"},
    {FaultKind::PIECES, "pieces", 30, 0, ANY, true,
     "the whole reply in 3 pieces with ARG ms between them (default 30)"},
    {FaultKind::LATE, "late", 1500, 0, ANY, true, "the reply after ARG ms more (default 1500)"},
    // At most a second of babble's fastest noise: a reply of gigabytes would take the simulator down.
    {FaultKind::GARBAGE, "garbage", 7, 0, 100'000, true,
     "ARG junk bytes before the correct reply (default 7, at most 100000)"},
    {FaultKind::REFUSE, "refuse", 0, 1, 0, true,
     "a start or stop is answered N and not obeyed; counts only those"},
    {FaultKind::ECHO, "echo", 0, 1, 0, true,
     "the command's own bytes come back at once, then the reply (a 2-wire converter with echo on)"},
    {FaultKind::BABBLE, "babble", 50, 1, 100'000, false,
     "noise on the line, ARG bytes a second (default 50), from when it is the panel's fault,\n"
     "                  whether commands come or not; its COUNT commands are answered amid the noise, which\n"
     "                  stops when the panel's next command comes (always: until clear); never drawn at "
     "random"},
    {FaultKind::WRONG_SETTINGS, "wrong-settings", -1, 50, 4'000'000, true,
     "the reply as a panel set to ARG baud (default half the line's speed) would send it, read\n"
     "                  with the line's settings: garbled bytes, high bits set, often more or fewer of them"},
    {FaultKind::SLOW, "slow", 250, 0, ANY, true,
     "a think time of ARG ms (default 250) before the reply, on top of --response-delay"},
}};

namespace {

const FaultKindInfo* FindKind(std::string_view name) {
    for (const FaultKindInfo& info : FAULT_KINDS) {
        if (info.name == name) {
            return &info;
        }
    }
    return nullptr;
}

const FaultKindInfo& Info(FaultKind kind) {
    return FAULT_KINDS[static_cast<std::size_t>(kind)];
}

bool TakesArg(FaultKind kind) {
    return Info(kind).min_arg <= Info(kind).max_arg;
}

std::string WrongSettings(Outgoing& reply, const Fault& fault, const LineSettings& line) {
    LineSettings sender = line;
    sender.baud = WrongBaud(fault, line);
    const Misread read = MisreadBytes(reply.bytes, sender, line);
    std::string detail = "sent at " + std::to_string(sender.baud) + ": " +
                         std::to_string(reply.bytes.size()) + " bytes read as " +
                         std::to_string(read.bytes.size()) + ", " + std::to_string(read.framing_errors) +
                         " framing errors";
    if (line.parity != 'N') {
        detail += ", " + std::to_string(read.parity_errors) + " parity errors";
    }
    reply.bytes = read.bytes;
    return detail;
}

std::string Junk(int count) {
    static constexpr std::string_view PATTERN = "?~%&@!$";
    std::string junk;
    for (int i = 0; i < count; ++i) {
        junk += PATTERN[static_cast<std::size_t>(i) % PATTERN.size()];
    }
    return junk;
}

}  // namespace

Result<Fault> MakeFault(std::string_view kind, std::string_view count, std::string_view arg) {
    const FaultKindInfo* info = FindKind(kind);
    if (info == nullptr) {
        return Failure{"unknown fault '" + std::string(kind) + "'"};
    }
    Fault fault{info->kind, 1, info->default_arg};
    if (count == "always") {
        fault.count = ALWAYS;
    } else if (!count.empty()) {
        const std::optional<int> number = ParseInt(count);
        if (!number || *number < 1) {
            return Failure{"bad fault count '" + std::string(count) + "' (a number from 1, or always)"};
        }
        fault.count = *number;
    }
    if (!arg.empty()) {
        const std::optional<int> number = ParseInt(arg);
        if (!TakesArg(info->kind)) {
            return Failure{"fault " + std::string(kind) + " takes no argument"};
        }
        if (!number || *number < info->min_arg || *number > info->max_arg) {
            std::string range = std::to_string(info->min_arg) + " or more";
            if (info->max_arg != ANY) {
                range = std::to_string(info->min_arg) + "-" + std::to_string(info->max_arg);
            }
            return Failure{"bad fault argument '" + std::string(arg) + "' (" + range + ")"};
        }
        fault.arg = *number;
    }
    return fault;
}

std::string_view FaultName(FaultKind kind) {
    return Info(kind).name;
}

std::string DescribeFault(const Fault& fault) {
    std::string text(FaultName(fault.kind));
    if (TakesArg(fault.kind) && fault.arg >= 0) {
        text += " " + std::to_string(fault.arg);
    }
    return text;
}

std::string FaultHelp() {
    std::string text;
    for (const FaultKindInfo& info : FAULT_KINDS) {
        std::string line = "  " + std::string(info.name);
        line.resize(18, ' ');
        text += line + std::string(info.help) + "\n";
    }
    return text;
}

int WrongBaud(const Fault& fault, const LineSettings& line) {
    return fault.arg >= 0 ? fault.arg : std::max(50, line.baud / 2);
}

Distorted Distort(const Fault& fault, std::string reply, const FaultContext& context) {
    Distorted distorted{Outgoing{std::move(reply)}, ""};
    Outgoing& out = *distorted.reply;
    const auto ms = std::chrono::milliseconds(fault.arg);
    switch (fault.kind) {
        case FaultKind::SILENT:
            distorted.reply.reset();
            break;
        case FaultKind::SHORT: {
            const std::size_t most = out.bytes.empty() ? 0 : out.bytes.size() - 1;
            const std::size_t keep =
                fault.arg < 0 ? out.bytes.size() / 2 : static_cast<std::size_t>(fault.arg);
            out.bytes.resize(std::min(keep, most));
            break;
        }
        case FaultKind::PIECES:
            out.piece_gap = ms;
            break;
        case FaultKind::LATE:
        case FaultKind::SLOW:
            out.delay = ms;
            break;
        case FaultKind::GARBAGE:
            out.bytes.insert(0, Junk(fault.arg));
            break;
        case FaultKind::ECHO:
            out.echo = context.command;
            break;
        case FaultKind::WRONG_SETTINGS:
            distorted.detail = WrongSettings(out, fault, context.line);
            break;
        case FaultKind::REFUSE:
        case FaultKind::BABBLE:
            break;
    }
    return distorted;
}

std::optional<Fault> FaultQueue::Take(bool start_stop) {
    if (!queue_.empty() && queue_.front().kind == FaultKind::BABBLE && queue_.front().count == 0) {
        queue_.pop_front();
    }
    if (queue_.empty() || (queue_.front().kind == FaultKind::REFUSE && !start_stop)) {
        return std::nullopt;
    }
    Fault fault = queue_.front();
    if (queue_.front().count != ALWAYS && --queue_.front().count == 0 && fault.kind != FaultKind::BABBLE) {
        queue_.pop_front();
    }
    return fault;
}

std::optional<Fault> RandomFaults::Draw(bool start_stop) {
    constexpr double RANGE = 4294967296.0;  // the generator's 2^32 values
    if (static_cast<double>(generator_()) / RANGE >= rate_) {
        return std::nullopt;
    }
    // A refuse can only show on a start or stop, so it is drawn only for those.
    std::vector<const FaultKindInfo*> kinds;
    for (const FaultKindInfo& info : FAULT_KINDS) {
        if (info.random && (info.kind != FaultKind::REFUSE || start_stop)) {
            kinds.push_back(&info);
        }
    }
    const FaultKindInfo& info = *kinds[generator_() % kinds.size()];
    return Fault{info.kind, 1, info.default_arg};
}

}  // namespace zorfr::sim
