/*
 * Turns each command's report into one JSON object on a single line. A public function starts the
 * object, adds its own keys in the order they are to appear and hands it to Close, which appends
 * the status and the log and serialises it. Read, poll and write results share Reading for a gate,
 * and How adds what the trace showed to readings, set points and writes alike. A key without a
 * value is null in some places and left out in others, and scripts can see the difference.
 */
#include "tools/cli/output/json.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "tools/cli/output/times.h"
#include "tools/cli/report/gate_kinds.h"
#include "tools/common/console/cp437.h"
#include "tools/common/values.h"

namespace zorfr::cli {
namespace {

// Keys in the order they are written, as the documents have always had them.
using Json = nlohmann::ordered_json;

// The panel number plays no part in the lookup: type letter and index alone pick the kind.
const GateKind& KindOfGate(const Gate& gate) {
    return KindOf(static_cast<char>(gate.address.type), static_cast<int>(gate.address.index));
}

// Writes into the object it is given, so the same four keys can stand beside the port in Line or
// alone under "defaults" in InfoJson.
void LineFields(Json& json, const LineSettings& line) {
    json["baud"] = line.baud;
    json["data_bits"] = line.data_bits;
    json["parity"] = ParityName(line.parity);
    json["stop_bits"] = StopBitsName(line.stop_bits);
}

Json Line(const LineReport& line) {
    Json json = {{"port", line.port}};
    LineFields(json, line.line);
    json["timeout_ms"] = line.timeout_ms;
    // Left out when no rounding took place; "timeout_ms" holds the value in force either way.
    if (line.timeout_given_ms) {
        json["timeout_rounded_from_ms"] = *line.timeout_given_ms;
    }
    return json;
}

// The key tells a script what sort of gate it has: "unit" for a number, "text" for a worded state,
// "active" and "clear" for a mask, and no key for a kind without meaning. Reading calls this only
// when it has a value to explain.
void Meaning(Json& json, const GateKind& kind, int16_t value) {
    switch (kind.kind) {
        case ValueKind::NUMBER:
            json["unit"] = kind.unit;
            break;
        case ValueKind::WORDS:
            json["text"] = CompactMeaning(kind, value);
            break;
        case ValueKind::MASK:
            json["active"] = ActivePositions(kind, value);
            json["clear"] = ClearPositions(kind, value);
            break;
        case ValueKind::NONE:
            break;
    }
}

// Keeps one decimal: 12.34 becomes 123.4, rounds to 123 and comes back as 12.3.
double Tenths(double ms) {
    return std::round(ms * 10) / 10;
}

std::string_view AttemptName(judge::AttemptOutcome outcome) {
    constexpr std::array<std::string_view, 8> NAMES = {"answered", "malformed", "short",    "silent",
                                                       "refused",  "stopped",   "withheld", "not sent"};
    // The outcome's number is the index, and it is not checked, so NAMES must keep the order of
    // judge::AttemptOutcome and grow with it.
    return NAMES[static_cast<std::size_t>(outcome)];
}

// What the trace showed of a request: which attempt answered, after how long, and why the others did not.
void How(Json& json, const std::optional<judge::Judgement>& how) {
    if (!how) {
        return;
    }
    const std::vector<judge::Finding>& findings = how->findings;
    // For a verdict other than good or rejected the first finding is the reason. It goes under
    // "reason" and "check", and the notes below start at the second finding so that it is not told
    // twice. Otherwise all findings are notes.
    const bool reasoned = how->verdict != judge::Verdict::GOOD && how->verdict != judge::Verdict::REJECTED;
    if (reasoned && !findings.empty()) {
        json["reason"] = findings.front().what;
        json["check"] = findings.front().check;
    }
    // This key and "reply_ms" are written as null when there was no answer, while "late_ms" is
    // left out when it has no value.
    json["answered_on"] = how->answered_on > 0 ? Json(how->answered_on) : Json(nullptr);
    json["reply_ms"] = how->reply_ms ? Json(Tenths(*how->reply_ms)) : Json(nullptr);
    if (how->late_ms) {
        json["late_ms"] = Tenths(*how->late_ms);
    }
    json["timeout_ms"] = how->timeout_ms;
    // An ordered_json keeps its members in a vector, so adding a key can move the others and leave
    // a reference dangling. `attempts` is therefore filled before "notes" is added.
    Json& attempts = json["attempts"] = Json::array();
    for (const judge::AttemptReport& a : how->attempts) {
        attempts.push_back({{"attempt", a.number},
                            {"outcome", AttemptName(a.outcome)},
                            {"received", a.received},
                            {"expected", a.expected},
                            {"ms", Tenths(a.reply_ms)}});
    }
    Json& notes = json["notes"] = Json::array();
    for (std::size_t f = reasoned ? 1 : 0; f < findings.size(); ++f) {
        notes.push_back({{"what", findings[f].what}, {"check", findings[f].check}});
    }
}

// Readings made first, then made again on a quiet line (the line was not quiet when the run began, or
// what answered them may have been another command's reply).
void FirstTries(Json& json, const std::vector<judge::Judgement>& tries) {
    if (tries.empty()) {
        return;
    }
    Json& list = json["first_tries"] = Json::array();
    for (const judge::Judgement& j : tries) {
        Json first = {{"result", judge::VerdictName(j.verdict)}};
        How(first, j);
        list.push_back(first);
    }
}

Json Reading(const GateReading& reading) {
    const GateKind& kind = KindOfGate(reading.gate);
    const GateAddress& a = reading.gate.address;
    Json json = {
        {"gate", reading.gate.text}, {"panel", a.panel},  {"type", std::string(1, static_cast<char>(a.type))},
        {"index", a.index},          {"name", kind.name}, {"result", OutcomeName(OutcomeOf(reading))}};
    // How may assign "reason" again from the first finding: the later text wins, and the key keeps
    // this place.
    if (reading.suspect) {
        json["reason"] = *reading.suspect;
    }
    // The key is there even without a value. An interrupted reading stays null even if it holds a
    // number, and then gets no unit or text either.
    json["value"] = nullptr;
    if (reading.value.value && OutcomeOf(reading) != Outcome::INTERRUPTED) {
        json["value"] = *reading.value.value;
        Meaning(json, kind, *reading.value.value);
    }
    How(json, reading.how);
    FirstTries(json, reading.first_tries);
    return json;
}

Json Readings(const std::vector<GateReading>& readings) {
    Json list = Json::array();
    for (const GateReading& reading : readings) {
        list.push_back(Reading(reading));
    }
    return list;
}

// A braced list of name and value pairs becomes an object, here with one member, so "command"
// comes first in the document.
Json Document(std::string_view command) {
    return {{"command", command}};
}

// Bytes that are not UTF-8 (a driver message quoting what it was given) become U+FFFD instead of an error.
std::string Close(Json& json, int status, const std::vector<std::string>& log) {
    json["status"] = status;
    json["log"] = log;
    // An indent of -1 writes no line breaks and those inside strings are escaped, so the one added
    // here is the only one in the document.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json SettingJson(const Json& value, const Origin& origin) {
    Json json = {{"value", value}, {"source", SourceName(origin.source)}};
    // Left out together, since a line number says nothing without its file.
    if (!origin.file.empty()) {
        json["file"] = origin.file;
        json["line"] = origin.line;
    }
    if (!origin.name.empty()) {
        json["name"] = origin.name;
    }
    return json;
}

// For settings whose value converts to JSON as it is; parity and stop bits go to SettingJson by
// name instead. An unset one becomes null but keeps its origin.
template <typename T>
Json SettingOf(const Setting<T>& setting) {
    return SettingJson(setting.value ? Json(*setting.value) : Json(nullptr), setting.origin);
}

}  // namespace

std::string InfoJson(const InfoReport& info) {
    Json json = Document("info");
    json["device_type"] = info.device_type;
    // JSON text is UTF-8, so the banner's CP437 bytes are converted first; left as they are, those
    // above 127 could end as U+FFFD in Close.
    json["banner"] = Cp437ToUtf8(info.banner);
    // The new key starts as null and turns into an object at the first assignment in LineFields.
    LineFields(json["defaults"], info.defaults);
    json["driver"] = info.driver;
    return Close(json, EXIT_DONE, {});
}

std::string ReadJson(const LineReport& line, const std::vector<GateReading>& readings, int status,
                     const std::vector<std::string>& log) {
    Json json = Document("read");
    json["line"] = Line(line);
    json["gates"] = Readings(readings);
    return Close(json, status, log);
}

std::string SetpointJson(const SetpointReport& report, int status, const std::vector<std::string>& log) {
    Json json = Document("setpoints");
    json["panel"] = report.panel;
    json["gate"] = report.gate.text;
    // Interruption outranks suspicion, and both hide the driver's own result: a suspect reply
    // shows as "suspect" even when the driver said OK.
    json["result"] = report.interrupted ? "interrupted"
                     : report.suspect   ? "suspect"
                                        : ResultName(report.block.result);
    if (report.suspect) {
        json["reason"] = *report.suspect;
    }
    json["setpoints"] = nullptr;
    // Null, not an empty list, says that no set points were obtained. A suspect reply still lists
    // its fields, each with its own mark, because `suspect` is not tested here.
    if (report.block.result == RESULT_OK && !report.interrupted) {
        json["setpoints"] = Json::array();
        const std::vector<SetpointField> fields = SetpointFields(report);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            json["setpoints"].push_back({{"setpoint", k + 1},
                                         {"value", fields[k].value ? Json(*fields[k].value) : Json(nullptr)},
                                         {"result", FieldMarkName(fields[k].mark)}});
        }
    }
    How(json, report.how);
    FirstTries(json, report.first_tries);
    return Close(json, status, log);
}

std::string WriteJson(const WriteReport& report, int status, const std::vector<std::string>& log) {
    Json json = Document(CommandName(report.command));
    json["panel"] = report.panel;
    json["gate"] = report.gate.text;
    json["result"] = report.interrupted ? "interrupted"
                     : report.suspect   ? "suspect"
                                        : ResultName(report.result);
    // Kept apart from "result", because an interrupted command may or may not have gone out before
    // the interruption.
    json["sent"] = report.sent;
    json["may_have_obeyed"] = report.may_have_obeyed;
    if (report.suspect) {
        json["reason"] = *report.suspect;
    }
    How(json, report.how);
    // A whole nested reading with a result of its own, left out when no state was read afterwards.
    if (report.state_after) {
        json["state_after"] = Reading(*report.state_after);
    }
    return Close(json, status, log);
}

std::string ScanJson(const ScanReport& scan, int status, const std::vector<std::string>& log) {
    Json json = Document("scan");
    json["line"] = Line(scan.line);
    json["from"] = scan.from;
    json["to"] = scan.to;
    json["interrupted"] = scan.interrupted;
    json["answering"] = Json::array();
    json["late"] = Json::array();
    json["panels"] = Json::array();
    for (const ScanEntry& entry : scan.panels) {
        // "answering" and "late" are lists of panel numbers picked from the entries, which go into
        // "panels" in full. A late panel that answers is in both lists; one that does not count as
        // answering shows its "late_ms" in "panels" only.
        if (entry.answers) {
            json["answering"].push_back(entry.panel);
        }
        if (entry.answers && entry.late_ms) {
            json["late"].push_back(entry.panel);
        }
        Json panel = {
            {"panel", entry.panel}, {"answers", entry.answers}, {"result", ResultName(entry.value.result)}};
        if (entry.late_ms) {
            panel["late_ms"] = Tenths(*entry.late_ms);
            panel["check"] = entry.late_check;
        }
        if (!entry.doubt.empty()) {
            panel["doubt"] = entry.doubt;
        }
        json["panels"].push_back(panel);
    }
    json["causes"] = ScanCauses(scan);
    return Close(json, status, log);
}

std::string PollJson(const PollRound& round, int status, const std::vector<std::string>& log) {
    Json json = Document("poll");
    json["round"] = round.round;
    json["time"] = IsoTime(round.time);
    json["elapsed_ms"] = round.timing.elapsed_ms;
    json["took_ms"] = round.timing.took_ms;
    json["overran"] = round.timing.overran;
    json["waited_ms"] = round.timing.waited_ms;
    json["driver_ms"] = Tenths(round.timing.driver_ms);
    json["gates"] = Json::array();
    for (const PollGate& gate : round.gates) {
        // The same object that ReadJson gives for a gate, with the counts the poll keeps added
        // behind it.
        Json reading = Reading(gate.last);
        reading["ok"] = gate.ok;
        reading["failed"] = gate.failed;
        reading["retries"] = gate.retries;
        json["gates"].push_back(reading);
    }
    return Close(json, status, log);
}

std::string DoctorJson(const LineReport& line, int panel, const doctor::DoctorReport& report, int status,
                       const std::vector<std::string>& log) {
    Json json = Document("doctor");
    json["line"] = Line(line);
    json["panel"] = panel;
    json["healthy"] = report.healthy();
    json["interrupted"] = report.interrupted;
    json["findings"] = Json::array();
    for (const doctor::DoctorFinding& f : report.findings) {
        json["findings"].push_back(
            {{"step", doctor::StepName(f.step)}, {"problem", f.problem}, {"what", f.what}, {"todo", f.todo}});
    }
    return Close(json, status, log);
}

std::string ErrorJson(const ErrorReport& error, const std::vector<std::string>& log) {
    // Built without Document because the command may be unknown when the error is reported, and
    // "command" is then null instead of missing.
    Json json = {
        {"command", error.command == Command::NONE ? Json(nullptr) : Json(CommandName(error.command))},
        {"error", error.what}};
    if (!error.gate.empty()) {
        json["gate"] = error.gate;
    }
    return Close(json, error.status, log);
}

std::string ConfigJson(const ConfigReport& config, const std::vector<std::string>& log) {
    const LineInForce& line = config.line;
    Json json = Document("config");
    // The reference holds until another key is added to `json`, which can move its members, so the
    // settings are complete before "files" is added.
    Json& settings = json["settings"];
    settings["port"] = SettingOf(line.port);
    settings["baud"] = SettingOf(line.baud);
    settings["data_bits"] = SettingOf(line.data_bits);
    // Parity and stop bits are written as names. Both values are dereferenced here, so they must
    // be set when the report gets this far.
    settings["parity"] = SettingJson(ParityName(*line.parity.value), line.parity.origin);
    settings["stop_bits"] = SettingJson(StopBitsName(*line.stop_bits.value), line.stop_bits.origin);
    settings["timeout_ms"] = SettingOf(line.timeout_ms);
    if (line.timeout_given_ms) {
        // SettingOf has already made this an object, so the value asked for joins "value" and
        // "source" in it.
        settings["timeout_ms"]["rounded_from"] = *line.timeout_given_ms;
    }
    // The scan timeout is written with the origin of the reply timeout.
    settings["scan_timeout_ms"] = SettingJson(config.scan_timeout_ms, line.timeout_ms.origin);
    settings["poll_gates"] = SettingOf(config.poll_gates);
    json["files"] = Json::array();
    for (const ConfigFileUse& file : config.files) {
        json["files"].push_back(
            {{"path", file.path}, {"source", SourceName(file.source)}, {"read", file.read}});
    }
    return Close(json, EXIT_DONE, log);
}

}  // namespace zorfr::cli
