// What a panel sends back to each command, character by character: a reply is well-formed only when every
// byte is one the panel sends at that place. The shapes are the panels' replies:
// the status reply, three-digit values, the signed suction temperature, the 336-byte screens of 8 rows of
// 40 characters, and the start/stop acknowledgement.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorfr::judge {

enum class ReplyKind { STATUS, VALUE, SIGNED_VALUE, ANNUNCIATOR_SCREEN, SETPOINT_SCREEN, START_STOP };

struct ReplyShape {
    ReplyKind kind;
    std::string_view what;  // "status reply"
    std::size_t length;     // bytes the driver reads
    std::string panel;      // the two digits the command named, which a start/stop reply repeats
    int page = 0;           // the annunciator page asked for, 1-4; 0 for the other replies
};

// From the command's bytes ("#05TS"); none for a command the panels do not know.
std::optional<ReplyShape> ShapeOf(std::string_view command);

// Whether `c` may stand at `position` of a well-formed reply, by its character class alone.
bool Allows(const ReplyShape& shape, std::size_t position, char c);
// Whether `position` holds a line end (CR or LF) in a well-formed reply.
bool IsTerminator(const ReplyShape& shape, std::size_t position);
// How many bytes at the start of `bytes` a well-formed reply could begin with.
std::size_t FittingPrefix(const ReplyShape& shape, std::string_view bytes);

enum class Fit {
    WELL_FORMED,
    INCOMPLETE,        // every byte fits, but fewer than the reply's length
    JUNK_BEFORE,       // a reply (or its start) begins after `at` bytes that cannot begin one
    WRONG_TERMINATOR,  // the characters fit up to a line end that is another byte
    BAD_CHARACTER,     // a byte the panel never sends at `at`
    BAD_FIELD,         // every character fits, but a field does not (a set point without digits, another
                       // panel's number in a start/stop reply); `at` is the field's first byte
    OTHER_SCREEN,      // a screen whose heading names another page, screen or panel, or a second heading
                       // further down (two screens run together); `says` holds what it names
};

struct FitResult {
    Fit fit = Fit::WELL_FORMED;
    std::size_t at = 0;
    char byte = 0;     // the byte at `at` (BAD_CHARACTER, WRONG_TERMINATOR)
    std::string says;  // OTHER_SCREEN: "annunciator page 2", "panel 06", "a second heading at row 5"
};

FitResult Classify(const ReplyShape& shape, std::string_view reply);
bool WellFormed(const ReplyShape& shape, std::string_view reply);

}  // namespace zorfr::judge
