// A stall of a loaded machine (tens to a hundred milliseconds when other builds fill every core) can push a
// reply past its timeout: a correct driver then asks again, and the late bytes may land in a later attempt
// (after its purge) and be read with its reply. Such a call takes at least a quarter of a reply timeout more
// or less than its plan; its mismatches are counted as a stall instead, and the connection is brought back in
// step. The run passes only while stalls stay rare (Figures::Passed), so a driver that asks again when it
// should not, or gives up too soon, cannot hide among them.
#pragma once

#include <array>
#include <cstddef>

#include "tests/soak/connection.h"
#include "tests/soak/figures.h"
#include "tests/soak/outcome.h"
#include "tests/soak/soak_request.h"

namespace zorfr::soak {

// The mismatches before a request, so that a stall can take the request's own back.
struct MismatchMark {
    std::array<int, CHECKS> counts;
    size_t details;
};

MismatchMark MarkMismatches(const Figures& figures);

// Whether the request, whose call took `took_ms` after its pause and purge, stalled; if so its mismatches
// since `mark` become a stall.
bool ExcuseStall(Connection& c, const SoakRequest& r, const Outcome& out, const MismatchMark& mark,
                 int took_ms, const Timing& timing, Figures& figures);

}  // namespace zorfr::soak
