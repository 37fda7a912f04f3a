// The gateway's MQTT publisher: the cache's state to the broker, on change and at least every so often,
// again on every connect and when Home Assistant says it has started; start/stop orders from the command
// topics to the driver's thread, with the Modbus coil's safety. The client library's thread only reports
// events here; the publisher's own thread does the work in Step, so what it does is one sequence.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/gateway/core/event_log.h"
#include "tools/gateway/core/modbus_request.h"
#include "tools/gateway/core/write_queue.h"
#include "tools/gateway/mqtt/messages.h"

namespace zorfr::gateway {

// The client library as the publisher sees it (libmosquitto on Windows, a script in the tests).
class MqttLink {
  public:
    virtual ~MqttLink() = default;
    // Hands a message over; its id for Delivered, or none when the library refused it (not connected).
    virtual std::optional<int> Publish(const Message& message, int qos) = 0;
    virtual bool Subscribe(const std::string& filter, int qos) = 0;
};

struct PublishPlan {
    std::vector<int> panels;
    std::vector<std::size_t> gates;
    int qos = 1;
    int64_t every_ms = 60000;
    bool discovery = true;
    bool fahrenheit = true;
    std::string port;    // the serial line's, for the line topic
    std::string broker;  // "HOST:PORT", for the log
    int64_t write_deadline_ms = 800;
};

struct MqttStatus {
    bool connected = false;
    bool ever_connected = false;
    uint64_t delivered = 0;  // acknowledged by the broker (QoS 1) or written to it (QoS 0)
    uint64_t lost = 0;       // handed over, then the connection went before it was delivered
    int64_t since_ms = 0;    // connected or down since, on the gateway's clock
    std::string why;         // down: the last reason
};

// For the status line: "mqtt 1234 sent", "mqtt down 12 s".
std::string MqttStatusText(const MqttStatus& status, int64_t now_ms);

class Publisher {
  public:
    using Clock = std::function<int64_t()>;  // the wall clock, ms since 1970

    Publisher(MqttLink& link, const StateSource& state, WriteQueue& writes, EventLog& log, Topics topics,
              Identity identity, PublishPlan plan, Clock wall_clock);

    // Events, from the client library's thread.
    void Connected();
    void Disconnected(const std::string& why);
    void Delivered(int id);
    void Received(const std::string& topic, const std::string& payload, bool retained);

    // The work, from the publisher's thread: events taken in order, then whatever is due published.
    void Step();
    MqttStatus Status() const;

  private:
    struct Event {
        enum class Kind { CONNECTED, DISCONNECTED, DELIVERED, RECEIVED } kind;
        std::string topic;  // RECEIVED; DISCONNECTED: why
        std::string payload;
        bool retained = false;
        int id = 0;
    };
    struct Sent {
        std::string key;  // the payload without what changes by itself (ages)
        int64_t at_ms = 0;
    };
    void Push(Event event);
    void Take(const Event& event, int64_t now_ms);
    void Order(const std::string& topic, const std::string& payload, bool retained, int64_t now_ms);
    void ExpireOrders(int64_t now_ms);
    void Publish(int64_t now_ms);
    // False when the library refused it: nothing more this step.
    bool Offer(const std::string& topic, const std::string& payload, const std::string& key, int64_t now_ms);
    bool OfferJson(const std::string& topic, const nlohmann::ordered_json& json, int64_t now_ms);
    void Say(const std::string& text, nlohmann::ordered_json fields);

    MqttLink& link_;
    const StateSource& state_;
    WriteQueue& writes_;
    EventLog& log_;
    Topics topics_;
    Identity identity_;
    PublishPlan plan_;
    Clock wall_clock_;

    mutable std::mutex mutex_;  // the inbox and the status
    std::vector<Event> inbox_;
    MqttStatus status_;

    // The publisher's thread's own.
    bool connected_ = false;
    bool announce_ = false;                             // discovery due
    std::map<std::string, Sent> sent_;                  // by topic, since this connection began
    std::map<int, std::string> flying_;                 // handed over, not yet delivered: by id, the topic
    std::vector<std::pair<uint64_t, int64_t>> orders_;  // queued start/stop: id, deadline
};

}  // namespace zorfr::gateway
