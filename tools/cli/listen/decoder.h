// The line as a tap hears it, turned into the host's requests: the commands framed from the host's pair (or
// from the one port where both directions arrive merged, by their shape: only a command starts with '#'),
// each command's tries (the host's retries), the reply bytes that came after each, and every request judged
// as the driver's own trace would be: the bytes that came within a try's reply window are its reply read,
// those after it the next command's purge. The judge and its ledger of owed replies then say what the
// host's driver took and whether the value it stored could be trusted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/judge/judge.h"
#include "tools/trace/request_trace.h"

namespace zorfr::cli::listen {

enum class Side { HOST, PANEL, MERGED };  // the host's pair, the panels' pair, or both on one port

// Bytes as one read of a tap port brought them, on the listener's one clock.
struct Chunk {
    double at_ms = 0;
    Side side = Side::HOST;
    std::string bytes;
};

struct DecoderSettings {
    // The host's reply timeout, when known; otherwise the one its retries show, and until they show one
    // this.
    std::optional<double> timeout_ms;
    double assumed_timeout_ms = 1000;
    // The judge's late horizon at least (--late-horizon); none: the host's, from its reply timeout, as
    // zorfr-cli's own would be.
    std::optional<double> horizon_ms;
};

// One command on the line and what came back before the next.
struct Try {
    double sent_ms = 0;
    std::string reply;               // every byte that came within its reply window
    std::optional<double> reply_ms;  // when its reply was whole, after the command
};

// A request of the host's: one command and its tries, judged.
struct HostRequest {
    int number = 0;     // the host's requests in the order they were made, from 1
    std::string label;  // "05T2", "05I1-5", "05S1", "05 start"
    std::string panel;  // "05"
    std::string gate;   // "T2"
    std::string command;
    std::vector<Try> tries;
    judge::Judgement judgement;
    std::string value;  // what the host's driver stored, in words ("-15 °F"); empty: nothing stored
    trace::RequestTrace trace;
};

// Bytes the host sent that make no command.
struct HostJunk {
    double at_ms = 0;
    std::string bytes;
};

class Decoder {
  public:
    explicit Decoder(DecoderSettings settings = {});

    // Chunks in the order they came; gives the requests that the new bytes finished (a request is judged once
    // the next command shows where its reply window ended).
    std::vector<HostRequest> Feed(const Chunk& chunk);
    // Nothing more will come: the last request judged, with what came after it.
    std::vector<HostRequest> Flush(double now_ms);

    // The reply timeout the host's retries show (the median time from a try to the next), none before any.
    std::optional<double> EvidentTimeoutMs() const;
    // The most tries the host made of one command.
    int MostTries() const { return most_tries_; }
    const std::vector<HostJunk>& HostJunkSeen() const { return host_junk_; }

  private:
    struct Arrival {
        double at_ms;
        std::string bytes;
    };
    struct Pending {
        std::string command;
        std::vector<double> sent_ms;               // each try's
        std::vector<std::vector<Arrival>> heard;   // for each try, what came until the next command
        std::vector<Arrival> before;               // what came before its first try, after the last request
    };

    void HostByte(char c, double at_ms, bool merged, std::vector<HostRequest>& done);
    void PanelBytes(const std::string& bytes, double at_ms);
    void OnCommand(const std::string& command, double at_ms, std::vector<HostRequest>& done);
    double TimeoutMs() const;
    // The request's trace as the driver's interposer would have recorded it; what came after its last
    // reply window goes to `rest`.
    trace::RequestTrace TraceOf(const Pending& pending, double end_ms, std::vector<Arrival>& rest) const;
    HostRequest Judge(const Pending& pending, double end_ms, bool last);
    bool WholeReply(const Pending& pending, std::size_t index, double until_ms) const;

    DecoderSettings settings_;
    judge::LineJudge judge_;
    std::string framing_;  // a command's bytes so far
    double framing_ms_ = 0;
    std::optional<Pending> current_;
    std::vector<Arrival> loose_;  // what came with no command before it
    std::vector<double> retry_gaps_;
    std::vector<HostJunk> host_junk_;
    int most_tries_ = 0;
    int requests_ = 0;
};

// The gate a command reads or writes, as the driver's addresses name it: "T2", "I1-5", "A3", "S1", "start".
std::string GateOfCommand(const std::string& command);

// What the driver would have stored from the reply its trace shows it took, in words; empty: nothing.
std::string StoredValue(const std::string& command, const std::string& reply);

}  // namespace zorfr::cli::listen
