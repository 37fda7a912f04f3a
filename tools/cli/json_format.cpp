/*
 * Turns finished reports into JSON text, one object per call, for the tool's commands. Document
 * opens the object with the command's name, the exported function adds its own fields, and Close
 * writes the status and the log, ends the object and adds a newline. The helpers in between write
 * into whichever object is open, so the order of calls is the order of keys, and each nested Begin
 * needs its End before Close runs.
 */
#include "tools/cli/json_format.h"

#include <cstdio>
#include <cstdlib>

#include "tools/cli/arguments.h"
#include "tools/cli/cp437.h"
#include "tools/cli/gates.h"
#include "tools/cli/json.h"

namespace zorfr::cli {
namespace {

// The panel takes no part in the lookup: gates with the same type and index share a kind on
// whichever panel they are.
const GateKind& KindOfGate(const Gate& gate) {
    return KindOf(static_cast<char>(gate.address.type), static_cast<int>(gate.address.index));
}

// Opens no object of its own, so that the same four keys can sit beside the port and timeout in
// "line" or stand alone in "defaults".
void LineFields(Json& json, const LineSettings& line) {
    json.Field("baud", static_cast<int>(line.baud)).Field("data_bits", static_cast<int>(line.data_bits));
    json.Field("parity", ParityName(line.parity)).Field("stop_bits", StopBitsName(line.stop_bits));
}

void Line(Json& json, const LineReport& line) {
    json.Key("line").Begin().Field("port", line.port);
    LineFields(json, line.line);
    json.Field("timeout_ms", static_cast<int64_t>(line.timeout_ms)).End();
}

// Which keys appear depends on the kind, and NONE adds none, so a consumer must treat them as
// optional. Reading calls this only when there is a value to explain.
void Meaning(Json& json, const GateKind& kind, int16_t value) {
    switch (kind.kind) {
        case ValueKind::NUMBER:
            json.Field("unit", kind.unit);
            break;
        case ValueKind::WORDS:
            json.Field("text", CompactMeaning(kind, value));
            break;
        case ValueKind::MASK:
            json.Numbers("active", ActivePositions(kind, value))
                .Numbers("clear", ClearPositions(kind, value));
            break;
        case ValueKind::NONE:
            break;
    }
}

void Reading(Json& json, const GateReading& reading) {
    const GateKind& kind = KindOfGate(reading.gate);
    const GateAddress& a = reading.gate.address;
    json.Begin().Field("gate", reading.gate.text).Field("panel", static_cast<int64_t>(a.panel));
    json.Field("type", std::string(1, static_cast<char>(a.type)))
        .Field("index", static_cast<int64_t>(a.index));
    // The key is left open here: exactly one value, the number or null, must follow before any
    // other field.
    json.Field("name", kind.name).Field("result", ResultName(reading.value.result)).Key("value");
    if (reading.value.value) {
        json.Number(*reading.value.value);
        Meaning(json, kind, *reading.value.value);
    } else {
        json.Null();
    }
    json.End();
}

void Readings(Json& json, const std::vector<GateReading>& readings) {
    json.Key("gates").BeginArray();
    for (const GateReading& reading : readings) {
        Reading(json, reading);
    }
    json.EndArray();
}

std::string Close(Json& json, int status, const std::vector<std::string>& log) {
    json.Field("status", status).Strings("log", log).End();
    return json.text() + "\n";
}

Json Document(std::string_view command) {
    Json json;
    json.Begin().Field("command", command);
    return json;
}

}  // namespace

// The sign is taken from the original offset and the digits from its absolute value. An offset of
// -210 gives '-', 210 / 60 = 3 and 210 % 60 = 30, so "-03:30"; for -30 the hour part is 0 and
// could not carry the sign itself. An offset of zero prints as "+00:00".
std::string IsoTime(const WallTime& t) {
    const int offset = std::abs(t.utc_offset_minutes);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond, t.utc_offset_minutes < 0 ? '-' : '+',
                  offset / 60, offset % 60);
    return text;
}

std::string InfoJson(const InfoReport& info) {
    Json json = Document("info");
    json.Field("device_type", info.device_type).Field("banner", Cp437ToUtf8(info.banner));
    json.Key("defaults").Begin();
    LineFields(json, info.defaults);
    json.End().Field("driver", info.driver);
    return Close(json, EXIT_DONE, {});
}

std::string ReadJson(const LineReport& line, const std::vector<GateReading>& readings, int status,
                     const std::vector<std::string>& log) {
    Json json = Document("read");
    Line(json, line);
    Readings(json, readings);
    return Close(json, status, log);
}

std::string SetpointJson(const SetpointReport& report, int status, const std::vector<std::string>& log) {
    Json json = Document("setpoints");
    json.Field("panel", report.panel).Field("gate", report.gate.text);
    json.Field("result", ResultName(report.block.result)).Key("setpoints");
    // Without a good result the key holds null instead of an array, which keeps a failed read
    // apart from an empty list.
    if (report.block.result != RESULT_OK) {
        json.Null();
    } else {
        json.BeginArray();
        for (const auto& value : report.block.values) {
            // A missing setpoint is written as null, not skipped, so that the others keep their
            // positions: 10, none, 30 becomes 10, null, 30.
            value ? json.Number(*value) : json.Null();
        }
        json.EndArray();
    }
    return Close(json, status, log);
}

std::string WriteJson(const WriteReport& report, int status, const std::vector<std::string>& log) {
    Json json = Document(CommandName(report.command));
    json.Field("panel", report.panel)
        .Field("gate", report.gate.text)
        .Field("result", ResultName(report.result));
    return Close(json, status, log);
}

std::string ScanJson(const ScanReport& scan, int status, const std::vector<std::string>& log) {
    Json json = Document("scan");
    Line(json, scan.line);
    json.Field("from", scan.from).Field("to", scan.to).Field("interrupted", scan.interrupted);
    // Collected in a pass of its own because "answering" is written before "panels". If panels 1
    // and 3 answer and 2 does not, this holds 1 and 3, while "panels" still lists all three with
    // their results.
    std::vector<int> answering;
    for (const ScanEntry& entry : scan.panels) {
        if (entry.value.result == RESULT_OK) {
            answering.push_back(entry.panel);
        }
    }
    json.Numbers("answering", answering).Key("panels").BeginArray();
    for (const ScanEntry& entry : scan.panels) {
        json.Begin().Field("panel", entry.panel).Field("result", ResultName(entry.value.result)).End();
    }
    json.EndArray();
    return Close(json, status, log);
}

std::string PollJson(const PollRound& round, int status, const std::vector<std::string>& log) {
    Json json = Document("poll");
    json.Field("round", round.round).Field("time", IsoTime(round.time));
    // Only the last reading of each gate is passed on, which gives a poll round the same "gates"
    // array as a read.
    std::vector<GateReading> readings;
    for (const PollGate& gate : round.gates) {
        readings.push_back(gate.last);
    }
    Readings(json, readings);
    return Close(json, status, log);
}

}  // namespace zorfr::cli
