// The checks of one request against the model's outcome: the line after it, the value buffer, what the
// simulator saw, and the log.
#pragma once

#include <cstdint>
#include <string>

#include "tests/soak/connection.h"
#include "tests/soak/figures.h"
#include "tests/soak/outcome.h"
#include "tests/soak/soak_request.h"

namespace zorfr::soak {

// Bytes left on the line: the ones foretold (a reply behind junk or behind the attempt that took it, the
// rest of a reply behind an echo), plus, after a misread reply or noise, whatever came until the line fell
// quiet. The next request's purge must discard them all. Gives the count seen.
int CheckLine(Connection& c, const Outcome& out, Figures& figures, const std::string& what);
// The gate's buffer against what it must hold: the panel's values, junk's, the old ones, or (after noise)
// anything in the value slots; bytes beside them never change.
void CheckValue(Connection& c, const SoakRequest& r, const Outcome& out, Figures& figures,
                const std::string& what);
// The simulator's counters and the last command it got from the panel.
void CheckExchange(Connection& c, const SoakRequest& r, const Outcome& out, Figures& figures,
                   const std::string& what);
// The log lines of the request that ended with `result`.
void CheckLog(const SoakRequest& r, int32_t result, Figures& figures, const std::string& what);

}  // namespace zorfr::soak
