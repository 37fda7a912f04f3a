/*
 * Writes a status snapshot as scrape text, one metric family after another. MetricsText drives a
 * Families object: a Family call writes the HELP and TYPE lines and sets the name that the Sample
 * calls after it use, so a family's samples must come before the next Family call. Durations kept
 * in milliseconds are given in seconds. The per-gate families each walk the panels again through
 * ForGates, which keeps a family's samples together.
 */
#include "tools/gateway/core/status_metrics.h"

#include <cstdio>

namespace zorfr::gateway {
namespace {

class Families {
  public:
    void Family(const char* name, const char* type, const char* help) {
        name_ = name;
        text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }
    void Sample(const std::string& labels, double value) {
        char number[32];
        // Fifteen significant digits print counters below 10^15 as plain whole numbers, and 0.84
        // without binary rounding noise.
        std::snprintf(number, sizeof number, "%.15g", value);
        text_ += name_ + (labels.empty() ? "" : "{" + labels + "}") + " " + number + "\n";
    }
    std::string text() const { return text_; }

  private:
    std::string name_;
    std::string text_;
};

// Backslash, double quote and newline need escaping inside a label value; a raw quote or newline
// would end the value or the line early.
std::string Label(const char* name, const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        escaped += c == '\\' ? "\\\\" : c == '"' ? "\\\"" : c == '\n' ? "\\n" : std::string(1, c);
    }
    return std::string(name) + "=\"" + escaped + "\"";
}

std::string GateLabels(const PanelView& p, const GateView& g) {
    return Label("panel", p.digits) + "," + Label("gate", g.name);
}

template <typename Each>
void ForGates(const StatusSnapshot& s, Each each) {
    for (const PanelView& p : s.panels) {
        for (const GateView& g : p.gates) {
            each(p, g);
        }
    }
}

}  // namespace

std::string MetricsText(const StatusSnapshot& s) {
    Families f;
    f.Family("zorfr_gateway_line_open", "gauge", "1 while the serial line is open.");
    f.Sample("", s.line.open ? 1 : 0);
    f.Family("zorfr_gateway_rounds_total", "counter", "Rounds of readings done.");
    f.Sample("", s.line.rounds);
    f.Family("zorfr_gateway_round_seconds", "gauge", "How long the last round of readings took.");
    // 840 ms becomes 0.84; dividing by 1000.0 keeps the fraction that integer division would drop.
    f.Sample("", s.line.round_ms / 1000.0);
    f.Family("zorfr_gateway_requests_total", "counter", "Modbus requests answered, exceptions too.");
    f.Sample("", s.line.requests);
    f.Family("zorfr_gateway_clients", "gauge", "Modbus clients connected.");
    f.Sample("", s.line.clients);
    f.Family("zorfr_gateway_faults_total", "counter", "Readings that were not good, and line losses, by kind.");
    for (std::size_t k = 0; k < FAULT_KINDS; ++k) {
        // Kinds with a count of 0 are sampled too, so each series exists from the first scrape.
        f.Sample(Label("kind", FaultKindName(static_cast<FaultKind>(k))), static_cast<double>(s.line.faults_total[k]));
    }
    f.Family("zorfr_gateway_faults_last_hour", "gauge", "Faults of the last hour, by kind.");
    for (std::size_t k = 0; k < FAULT_KINDS; ++k) {
        f.Sample(Label("kind", FaultKindName(static_cast<FaultKind>(k))),
                 static_cast<double>(s.line.faults_last_hour[k]));
    }
    f.Family("zorfr_gateway_writes_total", "counter", "Start and stop orders made, whatever their result.");
    f.Sample("", static_cast<double>(s.writes_total));
    f.Family("zorfr_gateway_http_requests_total", "counter", "Requests to the status page, its API and metrics.");
    f.Sample("", static_cast<double>(s.http_requests));
    f.Family("zorfr_gateway_uptime_seconds", "gauge", "Time since the gateway started.");
    f.Sample("", static_cast<double>(s.line.uptime_ms) / 1000.0);
    f.Family("zorfr_gateway_gate_status", "gauge",
             "The latest reading's verdict: 0 not read yet, 1 good, 2 suspect, 3 failed, 4 not polled.");
    ForGates(s, [&](const PanelView& p, const GateView& g) {
        f.Sample(GateLabels(p, g), static_cast<double>(g.status));
    });
    f.Family("zorfr_gateway_gate_age_seconds", "gauge",
             "Time since the gate's last good reading; none before the first.");
    ForGates(s, [&](const PanelView& p, const GateView& g) {
        // No sample is written without a good reading, since a 0 would look like a value just
        // refreshed.
        if (g.age_ms) {
            f.Sample(GateLabels(p, g), static_cast<double>(*g.age_ms) / 1000.0);
        }
    });
    f.Family("zorfr_gateway_gate_value", "gauge", "The gate's last good value (one-value gates).");
    ForGates(s, [&](const PanelView& p, const GateView& g) {
        // Skips blocks of values and gates with no good reading yet. ViewGate fills values from
        // the last good reading, so a number can stand here while the gate's status says failed.
        if (g.values.size() == 1) {
            f.Sample(GateLabels(p, g), g.values[0]);
        }
    });
    return f.text();
}

}  // namespace zorfr::gateway
