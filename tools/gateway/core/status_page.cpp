/*
 * Renders a status snapshot as HTML by joining strings. StatusPage wraps the fixed head, style and
 * script round StatusPagePart, which lays out the header, a section for each panel, the line's
 * health, the last exchanges, and the clients and writes. A gate's row combines its value,
 * verdict, ages and trend chart. The snapshot's times are already wall-clock milliseconds, so
 * now_ms here is the snapshot's own time, not a fresh clock reading. Class names and element ids
 * tie the markup to STYLE and SCRIPT, so they have to change together.
 */
#include "tools/gateway/core/status_page.h"

#include <algorithm>
#include <cstdio>

namespace zorfr::gateway {
namespace {

// The shortest span also keeps TrendSvg from dividing by a span of 0.
constexpr int64_t SHORTEST_SPAN_MS = 10000;
constexpr int64_t HOUR_MS = 3600000;
constexpr int TREND_WIDTH = 120;
constexpr int TREND_HEIGHT = 28;

// The s- classes colour a gate row, the v- classes a verdict in the exchange list, and stale greys
// a value kept from an earlier reading. On narrow screens the table heads are hidden and cells
// stack; the fault table then names its cells from their data-label attributes, so those must stay
// filled in.
const char STYLE[] = R"css(
:root{--good:#1a7f37;--suspect:#9a6700;--failed:#cf222e;--muted:#57606a;--line:#d0d7de}
*{box-sizing:border-box}
body{margin:0;font:15px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;color:#1f2328;background:#f6f8fa}
main{max-width:1100px;margin:0 auto;padding:12px}
h1{font-size:1.3em;margin:0}h2{font-size:1.1em;margin:0 0 6px}
header p,small,.what,.unit,.muted{color:var(--muted)}
section{background:#fff;border:1px solid var(--line);border-radius:6px;padding:10px;margin:10px 0;overflow-wrap:anywhere}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:4px 6px;border-top:1px solid var(--line);vertical-align:top}
th{font-weight:600;color:var(--muted);border-top:0}
.value{font-variant-numeric:tabular-nums;font-weight:600}
.meaning{font-weight:400}
.s-good .verdict{color:var(--good)}.s-suspect .verdict{color:var(--suspect)}.s-failed .verdict{color:var(--failed)}
.s-suspect{background:#fff8c5}.s-failed{background:#ffebe9}
.v-good{color:var(--good)}.v-suspect{color:var(--suspect)}.v-failed{color:var(--failed)}
.stale .value{color:var(--muted);font-weight:400}
details summary{cursor:pointer}
.reason{display:block;font-size:.9em;color:#1f2328}
svg.trend{width:120px;height:28px;display:block}
svg.trend polyline{fill:none;stroke:#0969da;stroke-width:1.5}
svg.trend polygon{fill:#0969da22;stroke:none}
.down{color:var(--failed);font-weight:600}
ol,ul{margin:0;padding-left:1.3em}
code{font-size:.85em;overflow-wrap:anywhere}
#offline{display:none;position:sticky;top:0;background:var(--failed);color:#fff;padding:6px 12px}
body.offline #offline{display:block}
@media (max-width:640px){
 table,tbody,tr,td{display:block;width:100%}
 thead{display:none}
 tr{border-top:1px solid var(--line);padding:6px 0}
 td{border:0;padding:1px 0}
 td.trend svg.trend{width:100%}
 #faults td::before{content:attr(data-label) ": ";color:var(--muted)}
}
)css";

// Swaps the main part for a fresh one, keeping what the reader opened.
const char SCRIPT[] = R"js(
(function(){
  var main=document.getElementById('status');
  function refresh(){
    fetch('/?part=status',{cache:'no-store'}).then(function(r){
      if(!r.ok)throw new Error(r.status);return r.text();
    }).then(function(html){
      var open=[].map.call(main.querySelectorAll('details[open]'),function(d){return d.id;});
      main.innerHTML=html;
      open.forEach(function(id){var d=document.getElementById(id);if(d)d.open=true;});
      document.body.classList.remove('offline');
    }).catch(function(){document.body.classList.add('offline');});
  }
  setInterval(refresh,2000);
})();
)js";

std::string Values(const GateView& g) {
    std::string text;
    for (const int v : g.values) {
        text += (text.empty() ? "" : ", ") + std::to_string(v);
    }
    return text;
}

std::string Number(double n) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", n);
    return text;
}

// The last hour as a line of each bucket's last value over a band from its lowest to its highest. The
// time axis spans what there is, from 10 s up to the hour, so a gateway just started draws a line too.
std::string TrendSvg(const GateView& g, int64_t now_ms) {
    // The lookup goes by name and its result is dereferenced, so g.name has to be in the gate
    // table, as the names ViewGate copies from it are.
    if (PanelGates()[*FindGate(g.name)].values != 1) {
        return "";  // a block of set points draws no line
    }
    if (g.trend.empty()) {
        return "<span class=muted>no good reading this hour</span>";
    }
    // Starts from the first bucket, not from 0, so a gate that stays between 400 and 410 uses the
    // full height.
    int low = g.trend.front().low;
    int high = g.trend.front().high;
    for (const TrendPoint& p : g.trend) {
        low = std::min<int>(low, p.low);
        high = std::max<int>(high, p.high);
    }
    // front() must be the oldest bucket. If it is 4 s old the span is 10000 ms; past an hour it
    // stays at 3600000.
    const int64_t span = std::clamp<int64_t>(now_ms - g.trend.front().at_ms, SHORTEST_SPAN_MS, HOUR_MS);
    // Maps a wall time onto 0 to 120, left to right. With a span of 60000 ms, a reading 30000 ms
    // ago lands at 30000 * 120 / 60000 = 60.0; times before the span are held at the left edge.
    const auto x = [&](int64_t at) {
        return Number(std::clamp<double>(static_cast<double>(at - (now_ms - span)) * TREND_WIDTH /
                                             static_cast<double>(span),
                                         0, TREND_WIDTH));
    };
    // SVG's y grows downward, so high is drawn at 2 and low at 26, leaving 2 units free at each
    // edge for the stroke. With low 10 and high 20, the value 15 gives 2 + 5 * 24 / 10 = 14.0. A
    // flat hour would divide by 0 and is drawn at mid-height instead.
    const auto y = [&](int v) {
        return Number(high > low ? 2 + (high - v) * (TREND_HEIGHT - 4) / double(high - low) : TREND_HEIGHT / 2.0);
    };
    std::string line;
    std::string top;
    std::string bottom;
    // Each bucket from its start to its last reading, so one bucket draws a stroke, not a dot.
    for (const TrendPoint& p : g.trend) {
        for (const int64_t at : {p.at_ms, p.last_ms}) {
            line += x(at) + "," + y(p.last) + " ";
            top += x(at) + "," + y(p.high) + " ";
            // Low points are put in front, so bottom runs from right to left; top followed by
            // bottom then goes once round the band without crossing itself.
            bottom = x(at) + "," + y(p.low) + " " + bottom;
        }
    }
    // While the readings are good the newest value reaches to now; after it, the gap shows there are none.
    if (g.status == Status::GOOD) {
        line += x(now_ms) + "," + y(g.trend.back().last);
        top += x(now_ms) + "," + y(g.trend.back().high) + " ";
        bottom = x(now_ms) + "," + y(g.trend.back().low) + " " + bottom;
    }
    // Characters 11 to 15 of the UTC text are hours and minutes. Giving up the aspect ratio lets
    // the narrow layout stretch the chart to the full width.
    return "<svg class=trend viewBox=\"0 0 " + std::to_string(TREND_WIDTH) + " " + std::to_string(TREND_HEIGHT) +
           "\" preserveAspectRatio=\"none\" role=img><title>" + HtmlEscaped(g.address) + " since " +
           UtcText(now_ms - span).substr(11, 5) + " UTC: " + std::to_string(low) + " to " + std::to_string(high) +
           "</title><polygon points=\"" + top + bottom + "\"/><polyline points=\"" + line + "\"/></svg>";
}

// A reason turns the verdict into a foldable element. Its id is made from the gate's address, so
// it is the same in each render and SCRIPT can open it again after a refresh.
std::string VerdictCell(const GateView& g) {
    const std::string name = StatusName(g.status);
    if (g.reason.empty()) {
        return "<td class=verdict data-label=Verdict>" + name + "</td>";
    }
    const std::string reason = HtmlEscaped(g.reason);
    return "<td class=verdict data-label=Verdict><details id=\"r" + g.address + "\"><summary title=\"" + reason +
           "\">" + name + "</summary><span class=reason>" + reason + "</span></details></td>";
}

std::string GateRow(const GateView& g, int64_t now_ms) {
    // The value shown comes from the last good reading; when the latest one was not good, the row
    // is marked so the number isn't taken for a current one.
    const bool shown_old = !g.values.empty() && g.status != Status::GOOD;
    std::string row = "<tr id=\"g" + g.address + "\" class=\"s-" +
                      std::string(g.status == Status::GOOD      ? "good"
                                  : g.status == Status::SUSPECT ? "suspect"
                                  : g.status == Status::FAILED  ? "failed"
                                                                : "none") +
                      (shown_old ? " stale" : "") + "\">";
    row += "<td data-label=Gate><b>" + HtmlEscaped(g.name) + "</b> <span class=what>" + HtmlEscaped(g.what) +
           "</span></td>";
    row += "<td class=value data-label=Value>";
    if (g.values.empty()) {
        row += "<span class=muted>none yet</span>";
    } else {
        row += HtmlEscaped(Values(g));
        if (!g.unit.empty()) {
            row += " <span class=unit>" + HtmlEscaped(g.unit) + "</span>";
        }
        if (!g.meaning.empty()) {
            row += " <span class=meaning>" + HtmlEscaped(g.meaning) + "</span>";
        }
    }
    row += "</td>" + VerdictCell(g);
    row += "<td class=age data-label=Age>";
    // ViewGate sets good_at_ms together with age_ms, so testing one covers the dereference of the
    // other.
    if (g.age_ms) {
        row += "<span title=\"good reading at " + UtcText(*g.good_at_ms) + "\">" + AgeText(*g.age_ms) + "</span>";
    } else {
        row += "<span class=muted>-</span>";
    }
    // This is the latest reading's time whatever its verdict, so it can be newer than the age
    // beside it suggests.
    if (g.read_at_ms) {
        row += " <small>read " + UtcText(*g.read_at_ms).substr(11, 8) + "</small>";
    }
    row += "</td><td class=trend data-label=\"Last hour\">" + TrendSvg(g, now_ms) + "</td></tr>";
    return row;
}

std::string PanelSection(const PanelView& p, int64_t now_ms) {
    std::string html = "<section class=panel id=\"p" + p.digits + "\"><h2>Panel " + p.digits + " <small>";
    html += p.age_ms ? "newest good reading " + AgeText(*p.age_ms) + " ago" : "no good reading yet";
    html += p.writes_allowed ? "; start/stop allowed" : "";
    html += "</small></h2><table><thead><tr><th>Gate</th><th>Value</th><th>Verdict</th><th>Age</th>"
            "<th>Last hour</th></tr></thead><tbody>";
    for (const GateView& g : p.gates) {
        html += GateRow(g, now_ms);
    }
    return html + "</tbody></table></section>";
}

std::string Health(const StatusSnapshot& s) {
    const LineView& l = s.line;
    std::string html = "<section id=health><h2>The line</h2><p>";
    html += l.open ? "open" : "<span class=down>down</span>";
    html += "; round " + std::to_string(l.rounds) + " took " + std::to_string(l.round_ms) + " ms; " +
            std::to_string(l.requests) + " Modbus requests; up " + AgeText(l.uptime_ms) + "</p>";
    // Label k stands over the count at index k, so the order must follow FaultKind. A new kind
    // needs a label too: an entry left out would be a null pointer in the loops below.
    static const char* const LABELS[FAULT_KINDS] = {"no answer", "suspect", "failed", "line lost"};
    html += "<table id=faults><thead><tr><th>Faults, last hour</th>";
    for (const char* label : LABELS) {
        html += std::string("<th>") + label + "</th>";
    }
    html += "</tr></thead><tbody><tr><td data-label=Faults>last hour</td>";
    for (std::size_t k = 0; k < FAULT_KINDS; ++k) {
        html += std::string("<td data-label=\"") + LABELS[k] + "\">" + std::to_string(l.faults_last_hour[k]) +
                "</td>";
    }
    html += "</tr></tbody></table>";
    // The doctor's advice, where the figures point at one cause.
    for (const PanelView& p : s.panels) {
        // A panel is named when it has no good reading at all, at least one round is done and the
        // line is open. Before the first round, or with the line down, its silence says nothing
        // about the panel itself.
        if (!p.age_ms && l.rounds > 0 && l.open) {
            html += "<p>Panel " + p.digits +
                    " has not answered: check its address switch, its power and the wiring to it.</p>";
        }
    }
    if (!l.open) {
        html += "<p>The serial port is not open: check the cable, the adapter and that no other program holds "
                "the port.</p>";
    }
    return html + "</section>";
}

std::string Exchanges(const StatusSnapshot& s) {
    std::string html = "<section id=exchanges><h2>Last exchanges</h2>";
    if (s.exchanges.empty()) {
        return html + "<p class=muted>none yet</p></section>";
    }
    // TakeSnapshot hands the list over turned round, and the reversed numbering counts down to
    // match, ending at 1.
    html += "<ol reversed>";
    for (const ExchangeRecord& e : s.exchanges) {
        const std::string verdict = StatusName(e.verdict);
        html += "<li><small>" + UtcText(e.at_ms).substr(11, 12) + "</small> <b>" + HtmlEscaped(e.gate) +
                "</b> <span class=\"v-" + verdict + "\"" +
                (e.reason.empty() ? "" : " title=\"" + HtmlEscaped(e.reason) + "\"") + ">" + verdict +
                "</span> <code>" + HtmlEscaped(e.text) + "</code></li>";
    }
    return html + "</ol></section>";
}

std::string ClientsAndWrites(const StatusSnapshot& s) {
    std::string html = "<section id=clients><h2>Clients connected: " + std::to_string(s.clients.size()) +
                       "</h2>";
    if (!s.clients.empty()) {
        html += "<ul>";
        for (const ClientRecord& c : s.clients) {
            html += "<li>" + HtmlEscaped(c.address) + " <small>since " + UtcText(c.since_ms).substr(0, 19) +
                    "Z</small></li>";
        }
        html += "</ul>";
    }
    // The heading uses the running total, not the length of the list below it.
    html += "<h2>Writes made: " + std::to_string(s.writes_total) + "</h2>";
    if (!s.writes.empty()) {
        html += "<ul>";
        for (const WriteRecord& w : s.writes) {
            html += "<li><small>" + UtcText(w.at_ms).substr(0, 19) + "Z</small> panel " + PanelDigits(w.panel) +
                    " " + HtmlEscaped(w.command) + " from " + HtmlEscaped(w.client) + ": " + HtmlEscaped(w.result) +
                    (w.reason.empty() ? "" : " (" + HtmlEscaped(w.reason) + ")") + "</li>";
        }
        html += "</ul>";
    }
    return html + "</section>";
}

}  // namespace

// Goes character by character, so the ampersands it adds are not escaped a second time. Quotes are
// replaced too, which lets the result stand inside a quoted attribute such as a verdict's title.
std::string HtmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Each division rounds down. Seconds run up to 119, since 120000 ms becomes "2 min", and minutes
// up to 119, since 7200000 ms becomes "2 h". A negative age is shown as 0 ms.
std::string AgeText(int64_t ms) {
    if (ms < 1000) {
        return std::to_string(std::max<int64_t>(ms, 0)) + " ms";
    }
    if (ms < 120000) {
        return std::to_string(ms / 1000) + " s";
    }
    if (ms < 2 * HOUR_MS) {
        return std::to_string(ms / 60000) + " min";
    }
    return std::to_string(ms / HOUR_MS) + " h";
}

// SCRIPT puts this text inside the main element, so it must not contain that element itself, or a
// refresh would nest another one.
std::string StatusPagePart(const StatusSnapshot& s) {
    std::string html = "<header><h1>zorfr-gateway</h1><p>";
    html += s.line.open ? "line open" : "<span class=down>line down</span>";
    html += "; " + std::to_string(s.line.clients) + (s.line.clients == 1 ? " client" : " clients") + "; as of " +
            UtcText(s.now_ms).substr(0, 19) + "Z; version " + HtmlEscaped(s.version) + "</p></header>";
    for (const PanelView& p : s.panels) {
        html += PanelSection(p, s.now_ms);
    }
    return html + Health(s) + Exchanges(s) + ClientsAndWrites(s);
}

std::string StatusPage(const StatusSnapshot& s) {
    std::string panels;
    for (const PanelView& p : s.panels) {
        panels += (panels.empty() ? "" : " ") + p.digits;
    }
    // The main element carries the id that SCRIPT looks up, and the script comes after it, so the
    // element exists when the script runs. The offline notice stays outside it, where a refresh
    // can't replace it.
    return std::string("<!doctype html>\n<html lang=en><head><meta charset=utf-8>"
                       "<meta name=viewport content=\"width=device-width,initial-scale=1\">"
                       "<title>zorfr-gateway: panels ") +
           panels + "</title><noscript><meta http-equiv=refresh content=10></noscript><style>" + STYLE +
           "</style></head><body><div id=offline>The gateway does not answer; showing what it last said.</div>"
           "<main id=status>" +
           StatusPagePart(s) + "</main><script>" + SCRIPT + "</script></body></html>\n";
}

}  // namespace zorfr::gateway
