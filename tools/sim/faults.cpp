#include "tools/sim/faults.h"

namespace zorfr::sim {

// In the order of FaultKind; refuse stays last (see RandomFaults::Draw).
const std::array<FaultKindInfo, 6> FAULT_KINDS = {{
    {FaultKind::SILENT, "silent", 0, "no reply (the command is lost: a start or stop is not obeyed)"},
    {FaultKind::SHORT, "short", -1, "only ARG bytes of the reply (default half, never all)"},
    {FaultKind::PIECES, "pieces", 30, "the whole reply in 3 pieces with ARG ms between them (default 30)"},
    {FaultKind::LATE, "late", 1500, "the reply after ARG ms more (default 1500)"},
    {FaultKind::GARBAGE, "garbage", 7, "ARG junk bytes before the correct reply (default 7)"},
    {FaultKind::REFUSE, "refuse", 0, "a start or stop is answered N and not obeyed; counts only those"},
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
    return kind != FaultKind::SILENT && kind != FaultKind::REFUSE;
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
        if (!number || *number < 0) {
            return Failure{"bad fault argument '" + std::string(arg) + "'"};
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
        line.resize(12, ' ');
        text += line + std::string(info.help) + "\n";
    }
    return text;
}

std::optional<Outgoing> Distort(const Fault& fault, std::string reply) {
    Outgoing out{std::move(reply)};
    const auto ms = std::chrono::milliseconds(fault.arg);
    switch (fault.kind) {
        case FaultKind::SILENT:
            return std::nullopt;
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
            out.delay = ms;
            break;
        case FaultKind::GARBAGE:
            out.bytes.insert(0, Junk(fault.arg));
            break;
        case FaultKind::REFUSE:
            break;
    }
    return out;
}

std::optional<Fault> FaultQueue::Take(bool start_stop) {
    if (queue_.empty() || (queue_.front().kind == FaultKind::REFUSE && !start_stop)) {
        return std::nullopt;
    }
    Fault fault = queue_.front();
    if (queue_.front().count != ALWAYS && --queue_.front().count == 0) {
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
    const std::size_t kinds = start_stop ? FAULT_KINDS.size() : FAULT_KINDS.size() - 1;
    const FaultKindInfo& info = FAULT_KINDS[generator_() % kinds];
    return Fault{info.kind, 1, info.default_arg};
}

}  // namespace zorfr::sim
