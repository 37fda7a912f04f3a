// The status page: one HTML document made on the gateway from the snapshot, whole without JavaScript (it
// then refreshes itself every 10 s), and with it updating its main part in place every 2 s from
// "/?part=status" (the same markup), so one renderer serves both. Styles, script and the trend charts
// (inline SVG) are in the page: it needs nothing from the internet.
#pragma once

#include <string>

#include "tools/gateway/core/status_snapshot.h"

namespace zorfr::gateway {

std::string StatusPage(const StatusSnapshot& snapshot);
std::string StatusPagePart(const StatusSnapshot& snapshot);  // the <main> element's content
// "850 ms", "12 s", "4 min", "3 h"
std::string AgeText(int64_t ms);
std::string HtmlEscaped(std::string_view text);

}  // namespace zorfr::gateway
