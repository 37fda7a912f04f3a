// The status snapshot in the text format monitoring systems scrape (/metrics): a family per figure, each
// with its HELP and TYPE lines, gates labelled by panel and gate.
#pragma once

#include <string>

#include "tools/gateway/core/status_snapshot.h"

namespace zorfr::gateway {

std::string MetricsText(const StatusSnapshot& snapshot);

}  // namespace zorfr::gateway
