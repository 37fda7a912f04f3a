#include "tools/judge/reply_shape.h"

#include <algorithm>
#include <array>

namespace zorfr::judge {
namespace {

constexpr std::string_view DIGIT = "0123456789";
constexpr std::string_view CR = "\r";
constexpr std::string_view LF = "\n";

constexpr std::size_t SCREEN_BYTES = 336;
constexpr std::size_t ROW_TEXT = 40;
constexpr std::size_t ROW_BYTES = ROW_TEXT + 2;

// The short replies, position by position: the characters each place may hold.
struct Layout {
    ReplyKind kind;
    std::string_view what;
    std::size_t length;
    std::array<std::string_view, 12> sets;
};

constexpr std::array<Layout, 6> LAYOUTS = {{
    {ReplyKind::STATUS,
     "status reply",
     12,
     {DIGIT, DIGIT, DIGIT, "RAM", "DRO", "RMOA", "CAN", DIGIT, DIGIT, DIGIT, CR, LF}},
    {ReplyKind::VALUE, "value reply", 5, {DIGIT, DIGIT, DIGIT, CR, LF}},
    {ReplyKind::SIGNED_VALUE, "signed value reply", 5, {"+-", DIGIT, DIGIT, DIGIT, CR}},
    {ReplyKind::ANNUNCIATOR_SCREEN, "annunciator screen", SCREEN_BYTES, {}},
    {ReplyKind::SETPOINT_SCREEN, "set-point screen", SCREEN_BYTES, {}},
    {ReplyKind::START_STOP, "start/stop reply", 5, {"AN", DIGIT, DIGIT, CR, LF}},
}};

// What follows '#' and the panel's two digits; 'n' is any digit.
struct CommandReply {
    std::string_view body;
    ReplyKind kind;
};

constexpr std::array<CommandReply, 17> COMMANDS = {{
    {"I", ReplyKind::STATUS},
    {"A", ReplyKind::VALUE},
    {"PS", ReplyKind::VALUE},
    {"PD", ReplyKind::VALUE},
    {"PO", ReplyKind::VALUE},
    {"PF", ReplyKind::VALUE},
    {"TS", ReplyKind::SIGNED_VALUE},
    {"TD", ReplyKind::VALUE},
    {"TO", ReplyKind::VALUE},
    {"TP", ReplyKind::VALUE},
    {"DA1", ReplyKind::ANNUNCIATOR_SCREEN},
    {"DA2", ReplyKind::ANNUNCIATOR_SCREEN},
    {"DA3", ReplyKind::ANNUNCIATOR_SCREEN},
    {"DA4", ReplyKind::ANNUNCIATOR_SCREEN},
    {"DS", ReplyKind::SETPOINT_SCREEN},
    {"Rnn", ReplyKind::START_STOP},
    {"Snn", ReplyKind::START_STOP},
}};

// Where the nine set points stand on the set-point screen, and how many columns each has.
struct Field {
    std::size_t offset;
    std::size_t width;
};

constexpr std::array<Field, 9> SETPOINT_FIELDS = {{
    {59, 3},
    {101, 3},
    {143, 3},
    {184, 4},
    {226, 4},
    {271, 3},
    {313, 3},
    {288, 3},
    {331, 2},
}};

// A screen's first row is its heading: the screen's name and the panel's number ("ANNUNCIATOR PAGE 2 ...
// PANEL 05", "ADJUSTABLE SET POINTS ... PANEL 05"). A heading that is there must be the one asked for;
// a screen without one is judged by its characters alone.
constexpr std::string_view PAGE_HEADING = "ANNUNCIATOR PAGE ";
constexpr std::string_view SETPOINT_HEADING = "ADJUSTABLE SET POINTS";
constexpr std::string_view PANEL_MARK = "PANEL ";

struct Heading {
    std::optional<ReplyKind> kind;
    int page = 0;
    std::string panel;
};

// A short fitting tail proves little: a screen's start must reach past a row's end. And a screen's rows
// all look alike, so junk before one is taken to be shorter than a row; a bad byte further in is just that.
constexpr std::size_t SHORT_EVIDENCE = 2;
constexpr std::size_t SCREEN_EVIDENCE = ROW_BYTES;
constexpr std::size_t SCREEN_JUNK_MOST = ROW_BYTES - 1;

const Layout& LayoutOf(ReplyKind kind) {
    return LAYOUTS[static_cast<std::size_t>(kind)];
}

bool IsScreen(ReplyKind kind) {
    return kind == ReplyKind::ANNUNCIATOR_SCREEN || kind == ReplyKind::SETPOINT_SCREEN;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool BodyMatches(std::string_view pattern, std::string_view body) {
    if (pattern.size() != body.size()) {
        return false;
    }
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (pattern[i] == 'n' ? !IsDigit(body[i]) : pattern[i] != body[i]) {
            return false;
        }
    }
    return true;
}

// Blanks, an optional minus, at least one digit, blanks: within the field's columns.
bool NumberField(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') {
        ++i;
    }
    i += i < field.size() && field[i] == '-' ? 1 : 0;
    const std::size_t digits = i;
    while (i < field.size() && IsDigit(field[i])) {
        ++i;
    }
    const bool has_digits = i > digits;
    while (i < field.size() && field[i] == ' ') {
        ++i;
    }
    return has_digits && i == field.size();
}

// The first byte of a field that breaks the reply's fields, or none.
std::optional<std::size_t> BadField(const ReplyShape& shape, std::string_view reply) {
    if (shape.kind == ReplyKind::SETPOINT_SCREEN) {
        for (const Field& f : SETPOINT_FIELDS) {
            if (!NumberField(reply.substr(f.offset, f.width))) {
                return f.offset;
            }
        }
    }
    if (shape.kind == ReplyKind::START_STOP && reply.substr(1, 2) != shape.panel) {
        return 1;
    }
    return std::nullopt;
}

Heading HeadingOf(std::string_view row) {
    Heading heading;
    if (row.starts_with(PAGE_HEADING) && row.size() > PAGE_HEADING.size() &&
        IsDigit(row[PAGE_HEADING.size()])) {
        heading.kind = ReplyKind::ANNUNCIATOR_SCREEN;
        heading.page = row[PAGE_HEADING.size()] - '0';
    } else if (row.starts_with(SETPOINT_HEADING)) {
        heading.kind = ReplyKind::SETPOINT_SCREEN;
    }
    const std::size_t mark = row.find(PANEL_MARK);
    const std::size_t digits = mark + PANEL_MARK.size();
    if (heading.kind && mark != std::string_view::npos && digits + 1 < row.size() && IsDigit(row[digits]) &&
        IsDigit(row[digits + 1])) {
        heading.panel = std::string(row.substr(digits, 2));
    }
    return heading;
}

std::string HeadingWords(const Heading& heading) {
    return heading.kind == ReplyKind::SETPOINT_SCREEN ? "the set-point screen"
                                                      : "annunciator page " + std::to_string(heading.page);
}

// What is wrong with a screen's headings, or none: the first row must name what was asked, and no row
// below it may be a heading.
std::optional<FitResult> WrongHeading(const ReplyShape& shape, std::string_view reply) {
    const Heading first = HeadingOf(reply.substr(0, ROW_TEXT));
    if (first.kind && (*first.kind != shape.kind || first.page != shape.page)) {
        return FitResult{Fit::OTHER_SCREEN, 0, reply[0], HeadingWords(first)};
    }
    if (!first.panel.empty() && first.panel != shape.panel) {
        return FitResult{Fit::OTHER_SCREEN, reply.find(PANEL_MARK), reply[0], "panel " + first.panel};
    }
    for (std::size_t row = 1; (row + 1) * ROW_BYTES <= reply.size(); ++row) {
        if (HeadingOf(reply.substr(row * ROW_BYTES, ROW_TEXT)).kind) {
            return FitResult{Fit::OTHER_SCREEN, row * ROW_BYTES, reply[row * ROW_BYTES],
                             "a second heading, at row " + std::to_string(row + 1)};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<ReplyShape> ShapeOf(std::string_view command) {
    if (command.size() < 4 || command[0] != '#' || !IsDigit(command[1]) || !IsDigit(command[2])) {
        return std::nullopt;
    }
    const std::string_view body = command.substr(3);
    for (const CommandReply& c : COMMANDS) {
        if (BodyMatches(c.body, body)) {
            const Layout& layout = LayoutOf(c.kind);
            const int page = c.kind == ReplyKind::ANNUNCIATOR_SCREEN ? body.back() - '0' : 0;
            return ReplyShape{c.kind, layout.what, layout.length, std::string(command.substr(1, 2)), page};
        }
    }
    return std::nullopt;
}

bool IsTerminator(const ReplyShape& shape, std::size_t position) {
    if (IsScreen(shape.kind)) {
        return position % ROW_BYTES >= ROW_TEXT;
    }
    const Layout& layout = LayoutOf(shape.kind);
    return position < layout.length && (layout.sets[position] == CR || layout.sets[position] == LF);
}

bool Allows(const ReplyShape& shape, std::size_t position, char c) {
    if (position >= shape.length) {
        return false;
    }
    if (IsScreen(shape.kind)) {
        const std::size_t column = position % ROW_BYTES;
        return column == ROW_TEXT ? c == '\r' : column == ROW_TEXT + 1 ? c == '\n' : (c >= 0x20 && c < 0x7F);
    }
    return LayoutOf(shape.kind).sets[position].find(c) != std::string_view::npos;
}

std::size_t FittingPrefix(const ReplyShape& shape, std::string_view bytes) {
    std::size_t n = 0;
    while (n < bytes.size() && Allows(shape, n, bytes[n])) {
        ++n;
    }
    return n;
}

FitResult Classify(const ReplyShape& shape, std::string_view reply) {
    const std::size_t fitting = FittingPrefix(shape, reply);
    if (fitting == reply.size()) {
        if (reply.size() < shape.length) {
            return {Fit::INCOMPLETE, reply.size(), 0, {}};
        }
        if (IsScreen(shape.kind)) {
            if (std::optional<FitResult> heading = WrongHeading(shape, reply)) {
                return *heading;
            }
        }
        const std::optional<std::size_t> field = BadField(shape, reply);
        return field ? FitResult{Fit::BAD_FIELD, *field, reply[*field], {}} : FitResult{};
    }
    const std::size_t evidence = IsScreen(shape.kind) ? SCREEN_EVIDENCE : SHORT_EVIDENCE;
    const std::size_t junk_most = IsScreen(shape.kind) ? SCREEN_JUNK_MOST : shape.length;
    for (std::size_t k = 1; k <= junk_most && k < reply.size() && reply.size() - k >= evidence; ++k) {
        if (FittingPrefix(shape, reply.substr(k)) == reply.size() - k) {
            return {Fit::JUNK_BEFORE, k, 0, {}};
        }
    }
    return {IsTerminator(shape, fitting) ? Fit::WRONG_TERMINATOR : Fit::BAD_CHARACTER,
            fitting,
            reply[fitting],
            {}};
}

bool WellFormed(const ReplyShape& shape, std::string_view reply) {
    return reply.size() == shape.length && Classify(shape, reply).fit == Fit::WELL_FORMED;
}

}  // namespace zorfr::judge
