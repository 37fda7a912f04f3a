// The status snapshot as JSON: /api/status's body, and each part on its own for a publisher that sends a
// gate or a panel at a time. Times are UTC text and ages milliseconds; a value never read is null.
#pragma once

#include <nlohmann/json.hpp>

#include "tools/gateway/core/status_snapshot.h"

namespace zorfr::gateway {

nlohmann::ordered_json GateJson(const GateView& gate);
nlohmann::ordered_json PanelJson(const PanelView& panel);
nlohmann::ordered_json LineJson(const LineView& line);
nlohmann::ordered_json StatusJson(const StatusSnapshot& snapshot);

}  // namespace zorfr::gateway
