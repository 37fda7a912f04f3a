/*
 * Describes the faults a panel can show and carries them from text to their effect on a reply.
 * MakeFault builds a checked Fault, FaultQueue keeps such faults in order and uses up their
 * counts, RandomFaults draws one by chance, and Distort applies a fault to a reply. FAULT_KINDS
 * supplies the names, defaults, ranges, help and joins for all of them. A Fault holds its first
 * kind itself and the others in `with`; PartsOf puts them in one list, so that the rest of the
 * code can treat them alike.
 */
#include "tools/sim/faults.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

#include "tools/sim/misread.h"

namespace zorfr::sim {

// As an upper bound it means no limit, and MakePart words its message to suit.
constexpr int ANY = std::numeric_limits<int>::max();

constexpr unsigned Bits(std::initializer_list<FaultKind> kinds) {
    unsigned bits = 0;
    for (const FaultKind kind : kinds) {
        bits |= KindBit(kind);
    }
    return bits;
}

// Which kinds may share a command: silent only with an echo (the converter's, not the panel's), babble with
// none (its noise runs on a time of its own), late and slow not with each other (both hold the reply back);
// any other two that change the reply may. Symmetric, as a test checks.
constexpr unsigned EVERY =
    Bits({FaultKind::SILENT, FaultKind::SHORT, FaultKind::PIECES, FaultKind::LATE, FaultKind::GARBAGE,
          FaultKind::REFUSE, FaultKind::ECHO, FaultKind::WRONG_SETTINGS, FaultKind::SLOW});
// Babble is not in EVERY, so no mask made here lets it in.
constexpr unsigned Except(std::initializer_list<FaultKind> kinds) {
    return EVERY & ~Bits(kinds);
}
constexpr std::string_view BOTH_DELAY = "late and slow both hold the reply back (give one of them the sum)";

// In the order of FaultKind.
const std::array<FaultKindInfo, 10> FAULT_KINDS = {{
    {FaultKind::SILENT, "silent", 0, 1, 0, true,
     "no reply (the command is lost: a start or stop is not obeyed)", Bits({FaultKind::ECHO}),
     "silent sends no reply"},
    {FaultKind::SHORT, "short", -1, 0, ANY, true, "only ARG bytes of the reply (default half, never all)",
     Except({FaultKind::SILENT, FaultKind::SHORT}), ""},
    {FaultKind::PIECES, "pieces", 30, 0, ANY, true,
     "the whole reply in 3 pieces with ARG ms between them (default 30)",
     Except({FaultKind::SILENT, FaultKind::PIECES}), ""},
    {FaultKind::LATE, "late", 1500, 0, ANY, true, "the reply after ARG ms more (default 1500)",
     Except({FaultKind::SILENT, FaultKind::LATE, FaultKind::SLOW}), BOTH_DELAY},
    // At most a second of babble's fastest noise: a reply of gigabytes would take the simulator down.
    {FaultKind::GARBAGE, "garbage", 7, 0, 100'000, true,
     "ARG junk bytes before the correct reply (default 7, at most 100000)",
     Except({FaultKind::SILENT, FaultKind::GARBAGE}), ""},
    {FaultKind::REFUSE, "refuse", 0, 1, 0, true,
     "a start or stop is answered N and not obeyed; counts only those (joined with other kinds,\n"
     "                  they wait for the start or stop too)",
     Except({FaultKind::SILENT, FaultKind::REFUSE}), ""},
    {FaultKind::ECHO, "echo", 0, 1, 0, true,
     "the command's own bytes come back at once, then the reply (a 2-wire converter with echo on)",
     Except({FaultKind::ECHO}), ""},
    {FaultKind::BABBLE, "babble", 50, 1, 100'000, false,
     "noise on the line, ARG bytes a second (default 50), from when it is the panel's fault,\n"
     "                  whether commands come or not; its COUNT commands are answered amid the noise, which\n"
     "                  stops when the panel's next command comes (always: until clear); never drawn at "
     "random",
     0, "babble is noise beside the replies, for a time of its own"},
    {FaultKind::WRONG_SETTINGS, "wrong-settings", -1, 50, 4'000'000, true,
     "the reply as a panel set to ARG baud (default half the line's speed) would send it, read\n"
     "                  with the line's settings: garbled bytes, high bits set, often more or fewer of them",
     Except({FaultKind::SILENT, FaultKind::WRONG_SETTINGS}), ""},
    {FaultKind::SLOW, "slow", 250, 0, ANY, true,
     "a think time of ARG ms (default 250) before the reply, on top of --response-delay",
     Except({FaultKind::SILENT, FaultKind::SLOW, FaultKind::LATE}), BOTH_DELAY},
}};

// The order in which joined kinds change a reply: its bytes (cut, misread, then junk before it, which is
// not the panel's), then how it goes out.
constexpr std::array<FaultKind, 10> APPLY_ORDER = {
    FaultKind::SILENT, FaultKind::REFUSE, FaultKind::SHORT, FaultKind::WRONG_SETTINGS, FaultKind::GARBAGE,
    FaultKind::ECHO,   FaultKind::PIECES, FaultKind::LATE,  FaultKind::SLOW,           FaultKind::BABBLE,
};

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
    // The kind's value is the index, so a table row out of place would give one kind another's
    // limits and masks.
    return FAULT_KINDS[static_cast<std::size_t>(kind)];
}

bool TakesArg(FaultKind kind) {
    // Kinds without an argument have the empty range 1 to 0. Garbage, with 0 to 100000, takes one.
    return Info(kind).min_arg <= Info(kind).max_arg;
}

// Nothing means the fault lacks the kind. That must stay apart from -1, which is the argument of a
// kind whose default is worked out later.
std::optional<int> ArgOf(const Fault& fault, FaultKind kind) {
    for (const FaultPart& part : PartsOf(fault)) {
        if (part.kind == kind) {
            return part.arg;
        }
    }
    return std::nullopt;
}

int WrongBaudOf(int arg, const LineSettings& line) {
    // A negative argument asks for half the line's speed: 4800 on a line of 9600. On a line of 75
    // the half would be 37, and is raised to 50, the least the table accepts.
    return arg >= 0 ? arg : std::max(50, line.baud / 2);
}

std::string WrongSettings(Outgoing& reply, int arg, const LineSettings& line) {
    // The sender differs from the line in speed alone; parity and the rest stay the same.
    LineSettings sender = line;
    sender.baud = WrongBaudOf(arg, line);
    const Misread read = MisreadBytes(reply.bytes, sender, line);
    std::string detail = "sent at " + std::to_string(sender.baud) + ": " +
                         std::to_string(reply.bytes.size()) + " bytes read as " +
                         std::to_string(read.bytes.size()) + ", " + std::to_string(read.framing_errors) +
                         " framing errors";
    // A line without parity has no parity errors to report.
    if (line.parity != 'N') {
        detail += ", " + std::to_string(read.parity_errors) + " parity errors";
    }
    // Replaced last, because the detail above counts the bytes as they were sent.
    reply.bytes = read.bytes;
    return detail;
}

std::string Junk(int count) {
    static constexpr std::string_view PATTERN = "?~%&@!$";
    std::string junk;
    for (int i = 0; i < count; ++i) {
        // Goes round the seven characters: a count of 9 gives "?~%&@!$?~".
        junk += PATTERN[static_cast<std::size_t>(i) % PATTERN.size()];
    }
    return junk;
}

Result<int> ParseCount(std::string_view count) {
    if (count == "always") {
        return ALWAYS;
    }
    if (count.empty()) {
        return 1;
    }
    const std::optional<int> number = ParseInt(count);
    // Zero is refused, as Take lowers a count before it tests for 0, and a babble at 0 in the
    // queue is one already used up.
    if (!number || *number < 1) {
        return Failure{"bad fault count '" + std::string(count) + "' (a number from 1, or always)"};
    }
    return *number;
}

Result<FaultPart> MakePart(std::string_view kind, std::string_view arg) {
    const FaultKindInfo* info = FindKind(kind);
    if (info == nullptr) {
        return Failure{"unknown fault '" + std::string(kind) + "'"};
    }
    // Starts from the table's default, which an empty argument leaves in place.
    FaultPart part{info->kind, info->default_arg};
    if (arg.empty()) {
        return part;
    }
    const std::optional<int> number = ParseInt(arg);
    // Tested before the range, or the message for such a kind would offer the range 1-0.
    if (!TakesArg(info->kind)) {
        return Failure{"fault " + std::string(kind) + " takes no argument"};
    }
    // The defaults of -1 lie below these ranges, so they can be had only by leaving the argument
    // out.
    if (!number || *number < info->min_arg || *number > info->max_arg) {
        std::string range = std::to_string(info->min_arg) + " or more";
        if (info->max_arg != ANY) {
            range = std::to_string(info->min_arg) + "-" + std::to_string(info->max_arg);
        }
        return Failure{"bad fault argument '" + std::string(arg) + "' (" + range + ")"};
    }
    part.arg = *number;
    return part;
}

// Why `kind` cannot join the parts before it; nothing when it can.
Refusal Clash(const std::vector<FaultPart>& parts, FaultKind kind) {
    for (const FaultPart& part : parts) {
        // Comes before the mask test: no kind's mask holds its own bit, so a repeat would be
        // reported as two kinds that cannot join.
        if (part.kind == kind) {
            return "fault " + std::string(FaultName(kind)) + " given twice";
        }
        // Looking one way is enough because the masks are symmetric.
        if ((Info(part.kind).joins & KindBit(kind)) == 0) {
            // The kind that joins fewer is the one that keeps the other out (silent, babble).
            const bool theirs = std::popcount(Info(part.kind).joins) <= std::popcount(Info(kind).joins);
            // Silent joins one kind and short seven, so silent's reason is given whichever came
            // first. Late and slow tie, and share one text.
            const std::string_view why = theirs ? Info(part.kind).joins_not : Info(kind).joins_not;
            return "faults " + std::string(FaultName(part.kind)) + " and " + std::string(FaultName(kind)) +
                   " cannot apply to the same command: " + std::string(why);
        }
    }
    return std::nullopt;
}

// Makes the change of one kind. The reply must hold a value, which is why Distort drops it only
// after the last kind.
void Apply(FaultKind kind, int arg, Distorted& distorted, const FaultContext& context) {
    Outgoing& out = *distorted.reply;
    const auto ms = std::chrono::milliseconds(arg);
    switch (kind) {
        case FaultKind::SILENT:
            // Only the bytes go here; an echo may still be added later in the order.
            out.bytes.clear();
            break;
        case FaultKind::SHORT: {
            // At least one byte is always lost: of 12 bytes, the default keeps 6 and an argument
            // of 20 keeps 11. An empty reply is set apart because its size less 1 would wrap.
            const std::size_t most = out.bytes.empty() ? 0 : out.bytes.size() - 1;
            const std::size_t keep = arg < 0 ? out.bytes.size() / 2 : static_cast<std::size_t>(arg);
            out.bytes.resize(std::min(keep, most));
            break;
        }
        case FaultKind::PIECES:
            out.piece_gap = ms;
            break;
        case FaultKind::LATE:
        case FaultKind::SLOW:
            // Set, not added: late and slow cannot be in one fault, so neither overwrites the
            // other.
            out.delay = ms;
            break;
        case FaultKind::GARBAGE:
            out.bytes.insert(0, Junk(arg));
            break;
        case FaultKind::ECHO:
            out.echo = context.command;
            break;
        case FaultKind::WRONG_SETTINGS: {
            const std::string detail = WrongSettings(out, arg, context.line);
            distorted.detail += (distorted.detail.empty() ? "" : "; ") + detail;
            break;
        }
        // These leave the reply as it came in. Their special handling in the queue is in Take.
        case FaultKind::REFUSE:
        case FaultKind::BABBLE:
            break;
    }
}

std::string Describe(const FaultPart& part) {
    std::string text(FaultName(part.kind));
    // A default of -1 is left out, so short without an argument reads "short", while late reads
    // "late 1500".
    if (TakesArg(part.kind) && part.arg >= 0) {
        text += " " + std::to_string(part.arg);
    }
    return text;
}

std::string JoinParts(const Fault& fault, const std::function<std::string(const FaultPart&)>& text) {
    std::string joined;
    for (const FaultPart& part : PartsOf(fault)) {
        joined += (joined.empty() ? "" : "+") + text(part);
    }
    return joined;
}

// A line per kind: its name, then what `text` says of it.
std::string HelpTable(const std::function<std::string(const FaultKindInfo&)>& text) {
    std::string table;
    for (const FaultKindInfo& info : FAULT_KINDS) {
        std::string line = "  " + std::string(info.name);
        // Pads the name to a column and would cut a longer one; "wrong-settings" with its indent
        // takes 16 of the 18.
        line.resize(18, ' ');
        table += line + text(info) + "\n";
    }
    return table;
}

}  // namespace

// Pairs kinds and arguments by position and refuses the whole fault at the first part that is
// wrong. The one count holds for all the kinds together.
Result<Fault> MakeFault(std::string_view kind, std::string_view count, std::string_view arg) {
    const std::vector<std::string_view> kinds = Split(kind, '+');
    const std::vector<std::string_view> args =
        arg.empty() ? std::vector<std::string_view>{} : Split(arg, '+');
    // Fewer arguments than kinds is fine, as the last kinds then get their defaults; more would
    // have no kind to go to.
    if (args.size() > kinds.size()) {
        return Failure{"bad fault argument '" + std::string(arg) +
                       "' (at most one for each kind, joined by +)"};
    }
    std::vector<FaultPart> parts;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const Result<FaultPart> part = MakePart(kinds[i], i < args.size() ? args[i] : "");
        if (!part) {
            return Failure{part.error()};
        }
        // Each kind is checked against those already taken, so every pair is compared once.
        if (Refusal clash = Clash(parts, part->kind)) {
            return Failure{*clash};
        }
        parts.push_back(*part);
    }
    const Result<int> times = ParseCount(count);
    if (!times) {
        return Failure{times.error()};
    }
    // "late+garbage" with count 3 and argument 2000 becomes late, 3 and 2000, with garbage and its
    // default 7 in `with`.
    return Fault{parts[0].kind, *times, parts[0].arg, {parts.begin() + 1, parts.end()}};
}

std::string_view FaultName(FaultKind kind) {
    return Info(kind).name;
}

std::vector<FaultPart> PartsOf(const Fault& fault) {
    // The parts keep the order they were given in, which is not the order they are applied in.
    std::vector<FaultPart> parts{{fault.kind, fault.arg}};
    parts.insert(parts.end(), fault.with.begin(), fault.with.end());
    return parts;
}

bool Has(const Fault& fault, FaultKind kind) {
    return ArgOf(fault, kind).has_value();
}

std::string DescribeFault(const Fault& fault) {
    return JoinParts(fault, Describe);
}

std::string KindsOf(const Fault& fault) {
    return JoinParts(fault, [](const FaultPart& part) { return std::string(FaultName(part.kind)); });
}

std::string FaultHelp() {
    return HelpTable([](const FaultKindInfo& info) { return std::string(info.help); });
}

std::string JoinHelp() {
    return HelpTable([](const FaultKindInfo& info) {
        std::string others;
        for (const FaultKindInfo& other : FAULT_KINDS) {
            if ((info.joins & KindBit(other.kind)) != 0) {
                others += (others.empty() ? "" : " ") + std::string(other.name);
            }
        }
        // Only an empty mask leaves the list empty, and babble alone has one.
        return others.empty() ? "none: " + std::string(info.joins_not) : others;
    });
}

int WrongBaud(const Fault& fault, const LineSettings& line) {
    // A fault without this kind is treated as one with the default, so half the line's speed comes
    // back.
    return WrongBaudOf(ArgOf(fault, FaultKind::WRONG_SETTINGS).value_or(-1), line);
}

Distorted Distort(const Fault& fault, std::string reply, const FaultContext& context) {
    Distorted distorted{Outgoing{std::move(reply)}, ""};
    // The order given does not matter: "garbage+short" on 12 bytes first cuts them to 6, then puts
    // 7 junk bytes in front, 13 in all.
    for (const FaultKind kind : APPLY_ORDER) {
        if (const std::optional<int> arg = ArgOf(fault, kind)) {
            Apply(kind, *arg, distorted, context);
        }
    }
    // A silent panel with an echo on its line: the echo comes, nothing else.
    if (Has(fault, FaultKind::SILENT) && distorted.reply->echo.empty()) {
        distorted.reply.reset();
    }
    return distorted;
}

Refusal FaultQueue::Add(const Fault& fault) {
    for (const Fault& queued : queue_) {
        // Counted faults run out and let the next one through; one for always never does, so
        // whatever stands behind it is out of reach. One for always may itself be added after
        // counted ones.
        if (queued.count != ALWAYS) {
            continue;
        }
        std::string hint = "clear the panel first";
        // The hint to join is given only for a new fault of a single kind, since only its first
        // kind is tested against the queued parts.
        if (!Clash(PartsOf(queued), fault.kind) && fault.with.empty()) {
            hint += ", or give both as one fault, " + KindsOf(queued) + "+" + KindsOf(fault);
        }
        return DescribeFault(queued) + " for always comes first: " + KindsOf(fault) +
               " after it would never apply (" + hint + ")";
    }
    queue_.push_back(fault);
    return std::nullopt;
}

// Gives the fault for the command that has just come, and uses up one of its count. It must be
// called once for each command, or counts and babbles end at the wrong one.
std::optional<Fault> FaultQueue::Take(bool start_stop) {
    // A used-up babble is kept at the front until the next command, which is this one. With a
    // count of 2, two commands get it and the third removes it.
    if (!queue_.empty() && queue_.front().kind == FaultKind::BABBLE && queue_.front().count == 0) {
        queue_.pop_front();
    }
    // A refuse at the front waits for a start or stop with its count untouched, and the faults
    // behind it wait too.
    if (queue_.empty() || (Has(queue_.front(), FaultKind::REFUSE) && !start_stop)) {
        return std::nullopt;
    }
    // Copied first, as the entry may be popped below; the copy's count is the one before this
    // command.
    Fault fault = queue_.front();
    // The test for always comes first, so that its count is never lowered. A count of 1 drops to 0
    // and the fault leaves, unless it is a babble.
    if (queue_.front().count != ALWAYS && --queue_.front().count == 0 && fault.kind != FaultKind::BABBLE) {
        queue_.pop_front();
    }
    return fault;
}

Result<LateRange> ParseLateRange(std::string_view text) {
    const std::vector<std::string_view> ends = Split(text, '-');
    const std::optional<int> low = ParseInt(ends[0]);
    // A single number serves as both ends: "500" means 500 to 500.
    const std::optional<int> high = ends.size() == 2 ? ParseInt(ends[1]) : low;
    // With three parts the high end has fallen back to the low one and looks valid, so the number
    // of parts is tested too. Both values are known to exist before they are compared.
    if (ends.size() > 2 || !low || !high || *low < 0 || *high < *low) {
        return Failure{"bad late range '" + std::string(text) + "' (MS or MIN-MAX, in ms)"};
    }
    return LateRange{*low, *high};
}

std::optional<Fault> RandomFaults::Draw(bool start_stop) {
    constexpr double RANGE = 4294967296.0;  // the generator's 2^32 values
    // The quotient runs from 0 to just below 1, so a rate of 0 never gives a fault and a rate of 1
    // always does.
    if (static_cast<double>(generator_()) / RANGE >= rate_) {
        return std::nullopt;
    }
    // A refuse can only show on a start or stop, so it is drawn only for those.
    std::vector<const FaultKindInfo*> kinds;
    for (const FaultKindInfo& info : FAULT_KINDS) {
        // Babble is the one kind marked as not random, which leaves 8 kinds for an ordinary
        // command and 9 for a start or stop.
        if (info.random && (info.kind != FaultKind::REFUSE || start_stop)) {
            kinds.push_back(&info);
        }
    }
    // The list is never empty, so the remainder is always defined.
    const FaultKindInfo& info = *kinds[generator_() % kinds.size()];
    Fault fault{info.kind, 1, info.default_arg};
    if (info.kind == FaultKind::LATE) {
        const auto span = static_cast<std::uint32_t>(late_.high - late_.low);
        // Both ends can be drawn: 500 to 1500 has a span of 1000, and the remainder by 1001 is 0
        // to 1000. A range of one value takes nothing from the generator.
        fault.arg = late_.low + (span == 0 ? 0 : static_cast<int>(generator_() % (span + 1)));
    }
    return fault;
}

}  // namespace zorfr::sim
