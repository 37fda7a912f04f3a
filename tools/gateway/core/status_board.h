// What the status page shows beyond the cache: the last hour's trend of every gate, the faults of the last
// hour by kind, the last exchanges on the line, the clients connected and the writes made. Written by the
// driver's thread and the server's (through the events), read by the HTTP server's: one short lock, and every
// store bounded, whatever runs for how long.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/gateway/core/event_log.h"
#include "tools/gateway/core/gate_source.h"

namespace zorfr::gateway {

enum class FaultKind { NO_ANSWER, SUSPECT, FAILED, LINE_LOST };
constexpr std::size_t FAULT_KINDS = 4;
const char* FaultKindName(FaultKind kind);  // "no_answer", as metrics and JSON name it

// A bucket of a gate's trend: the good values read in it.
struct TrendPoint {
    int64_t at_ms = 0;    // the bucket's start, on the gateway's clock
    int64_t last_ms = 0;  // its last good reading's time
    int16_t low = 0;
    int16_t high = 0;
    int16_t last = 0;
};

struct ExchangeRecord {
    int64_t at_ms = 0;
    std::string gate;  // "05T2"
    Status verdict = Status::NOT_READ;
    std::string reason;
    std::string text;  // the bytes each way, as the trace shows them
};

struct ClientRecord {
    std::string address;  // "127.0.0.1:50412"
    int64_t since_ms = 0;
};

struct WriteRecord {
    int64_t at_ms = 0;
    int panel = 0;
    std::string command;  // start, stop
    std::string client;
    std::string result;  // acknowledged, refused, failed
    std::string reason;
};

struct BoardLimits {
    int64_t window_ms = 3600000;    // trends and faults: the last hour
    int64_t trend_step_ms = 10000;  // one point a bucket: 360 an hour a gate
    std::size_t exchanges = 20;     // kept, newest last
    std::size_t writes = 20;
    std::size_t clients = 64;  // more than the server ever admits
};

class StatusBoard {
  public:
    using Clock = std::function<int64_t()>;  // ms, monotonic: the cache's clock

    explicit StatusBoard(Clock clock, BoardLimits limits = {});

    // A reading as the driver's thread got it; `exchange` the trace of its bytes (may be empty).
    void Record(int panel, std::size_t gate, const Reading& reading, const std::string& exchange);
    // A good reading as it is served (it may be held back first, see Poller): a point of its gate's trend.
    void Trend(int panel, std::size_t gate, const Reading& reading);
    // The gateway's events: clients connecting and leaving, writes, the line lost, readings suspect after
    // all.
    void Observe(const Event& event);
    void CountHttpRequest();

    struct Copy {
        std::map<std::pair<int, std::size_t>, std::vector<TrendPoint>> trends;  // oldest first
        std::array<uint64_t, FAULT_KINDS> faults_last_hour{};
        std::array<uint64_t, FAULT_KINDS> faults_total{};
        std::vector<ExchangeRecord> exchanges;  // oldest first
        std::vector<ClientRecord> clients;
        std::vector<WriteRecord> writes;  // oldest first
        uint64_t writes_total = 0;
        uint64_t http_requests = 0;
    };
    Copy Take() const;

  private:
    void Fault(FaultKind kind, int64_t now);
    void Prune(int64_t now);

    Clock clock_;
    BoardLimits limits_;
    mutable std::mutex mutex_;
    std::map<std::pair<int, std::size_t>, std::deque<TrendPoint>> trends_;
    // Faults counted by the minute, so an hour's count costs 60 buckets however many faults there are.
    std::deque<std::pair<int64_t, std::array<uint64_t, FAULT_KINDS>>> fault_minutes_;
    std::array<uint64_t, FAULT_KINDS> faults_total_{};
    std::deque<ExchangeRecord> exchanges_;
    std::vector<ClientRecord> clients_;
    std::deque<WriteRecord> writes_;
    uint64_t writes_total_ = 0;
    uint64_t http_requests_ = 0;
};

// The driver's readings, recorded on the board on their way to the poller.
class RecordingSource : public GateSource {
  public:
    using ExchangeText = std::function<std::string()>;  // the last call's bytes; may be empty

    RecordingSource(GateSource& inner, StatusBoard& board, ExchangeText exchange)
        : inner_(inner), board_(board), exchange_(std::move(exchange)) {}

    std::string Open() override { return inner_.Open(); }
    void Close() override { inner_.Close(); }
    Reading Read(int panel, std::size_t gate, const std::atomic<bool>* yield_to, Then then) override;
    WriteOutcome Write(int panel, bool start) override { return inner_.Write(panel, start); }

  private:
    GateSource& inner_;
    StatusBoard& board_;
    ExchangeText exchange_;
};

// The gateway's events, seen by the board on their way to the log.
class ObservedLog : public EventLog {
  public:
    ObservedLog(EventLog& inner, StatusBoard& board) : inner_(inner), board_(board) {}
    void Log(const Event& event) override {
        board_.Observe(event);
        inner_.Log(event);
    }

  private:
    EventLog& inner_;
    StatusBoard& board_;
};

}  // namespace zorfr::gateway
