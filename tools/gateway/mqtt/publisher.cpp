/*
 * Turns cached panel state into MQTT messages, and MQTT commands into queued start/stop orders.
 * The callbacks put events into a locked inbox; Step empties it, lets Take update the connection
 * state or pass a command to Order, withdraws overdue orders and, while connected, publishes what
 * is due. Offer decides topic by topic, against what was last sent, and a refused message ends the
 * round until the next Step. The mutex covers the inbox and the status; the other changing state
 * belongs to the thread that calls Step, so Step must stay on one thread.
 */
#include "tools/gateway/mqtt/publisher.h"

#include <algorithm>

namespace zorfr::gateway {
namespace {

using Json = nlohmann::ordered_json;

// What changes by itself from one round to the next: a topic is not published again for these alone.
constexpr const char* VOLATILE[] = {"age", "time", "checked", "uptime"};

// The copy taken by value is stripped, so the caller's payload keeps its ages. Only top-level
// fields go, and a missing one is no error: {"value":75,"age":3} and {"value":75,"age":9} both
// give {"value":75}, so they count as unchanged.
std::string KeyOf(Json json) {
    for (const char* field : VOLATILE) {
        json.erase(field);
    }
    return json.dump();
}

// The whole payload must match once ASCII capitals are lowered: "ON" becomes "on" and means start,
// while an empty payload or "on" with a space around it gives none, which Order refuses.
std::optional<bool> StartOrStop(std::string payload) {
    for (char& c : payload) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (payload == "start" || payload == "on" || payload == "1") {
        return true;
    }
    if (payload == "stop" || payload == "off" || payload == "0") {
        return false;
    }
    return std::nullopt;
}

}  // namespace

// The link, state, queue and log are held by reference and must outlive the publisher. The first
// reason set here differs from a real failure's text, so Take logs the first failed connect too.
Publisher::Publisher(MqttLink& link, const StateSource& state, WriteQueue& writes, EventLog& log,
                     Topics topics, Identity identity, PublishPlan plan, Clock wall_clock)
    : link_(link),
      state_(state),
      writes_(writes),
      log_(log),
      topics_(std::move(topics)),
      identity_(std::move(identity)),
      plan_(std::move(plan)),
      wall_clock_(std::move(wall_clock)) {
    status_.since_ms = state_.NowMs();
    status_.why = "not connected yet";
}

// The lock is held just for the append, so a callback never waits for publishing. Arrival order is
// kept: a disconnect followed by a connect must not be taken the other way round.
void Publisher::Push(Event event) {
    std::lock_guard lock(mutex_);
    inbox_.push_back(std::move(event));
}

void Publisher::Connected() {
    Push({Event::Kind::CONNECTED, {}, {}, false, 0});
}

// The reason travels in the event's topic field, where Take reads it.
void Publisher::Disconnected(const std::string& why) {
    Push({Event::Kind::DISCONNECTED, why, {}, false, 0});
}

void Publisher::Delivered(int id) {
    Push({Event::Kind::DELIVERED, {}, {}, false, id});
}

void Publisher::Received(const std::string& topic, const std::string& payload, bool retained) {
    Push({Event::Kind::RECEIVED, topic, payload, retained, 0});
}

// Returns a copy, so the caller reads one consistent status. The mutex is not recursive: calling
// this with it held would deadlock.
MqttStatus Publisher::Status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void Publisher::Say(const std::string& text, Json fields) {
    log_.Log({"mqtt", "mqtt: " + text, std::move(fields)});
}

void Publisher::Take(const Event& event, int64_t now_ms) {
    switch (event.kind) {
        case Event::Kind::CONNECTED: {
            connected_ = true;
            announce_ = plan_.discovery;
            sent_.clear();  // what the broker holds is not known: everything again
            // Read before ever_connected is set below, or the first connect would be logged as
            // "connected again"; and before the lock, since Status takes the same mutex.
            const bool again = Status().ever_connected;
            {
                std::lock_guard lock(mutex_);
                status_.connected = true;
                status_.ever_connected = true;
                status_.since_ms = now_ms;
                status_.why.clear();
            }
            // Orders at most once: a command is never redelivered, and none waits for us on the broker.
            link_.Subscribe(topics_.CommandFilter(), 0);
            if (plan_.discovery) {
                link_.Subscribe(topics_.HomeAssistantStatus(), 0);
            }
            Say((again ? "connected again to " : "connected to ") + plan_.broker + " as " + identity_.name,
                {{"event", "connected"}, {"broker", plan_.broker}, {"client_id", identity_.name}});
            break;
        }
        case Event::Kind::DISCONNECTED: {
            const bool was = connected_;
            connected_ = false;
            // Counted before the clear. A late acknowledgement for one of these ids then finds
            // nothing in flying_, so a message is not counted both lost and delivered.
            const uint64_t lost = flying_.size();
            flying_.clear();
            std::string before;
            {
                std::lock_guard lock(mutex_);
                before = status_.why;
                // The same reason again leaves the time alone, so the seconds down keep growing
                // over failed retries; a drop from connected or a new reason starts them afresh.
                if (status_.connected || status_.why != event.topic) {
                    status_.since_ms = now_ms;
                }
                status_.connected = false;
                status_.lost += lost;
                status_.why = event.topic;
            }
            // Said once an outage: every try of a reconnect fails alike.
            if (was) {
                Say("the broker " + plan_.broker + " is gone: " + event.topic + "; " + std::to_string(lost) +
                        " messages not delivered; reconnecting (every 1-30 s)",
                    {{"event", "disconnected"},
                     {"broker", plan_.broker},
                     {"reason", event.topic},
                     {"undelivered", lost}});
            } else if (before != event.topic) {
                // While already down, only a changed reason is logged. That is why the old one was
                // saved before being overwritten.
                Say("no connection to " + plan_.broker + ": " + event.topic +
                        " (trying again, every 30 s at most)",
                    {{"event", "connect failed"}, {"broker", plan_.broker}, {"reason", event.topic}});
            }
            break;
        }
        case Event::Kind::DELIVERED: {
            // The acknowledgement may reach the inbox before link_.Publish has even returned, but
            // it is taken in a later Step, when the id is already stored. Unknown ids are not
            // counted.
            if (flying_.erase(event.id) > 0) {
                std::lock_guard lock(mutex_);
                ++status_.delivered;
            }
            break;
        }
        case Event::Kind::RECEIVED:
            if (event.topic == topics_.HomeAssistantStatus()) {
                // Forgetting what was sent makes the next Publish send every topic again, changed
                // or not. Any other payload on this topic, such as "offline", is ignored.
                if (event.payload == ONLINE && connected_) {
                    announce_ = plan_.discovery;
                    sent_.clear();
                    Say("Home Assistant is online: discovery and state published again",
                        {{"event", "home assistant online"}});
                }
            } else {
                Order(event.topic, event.payload, event.retained, now_ms);
            }
            break;
    }
}

void Publisher::Order(const std::string& topic, const std::string& payload, bool retained, int64_t now_ms) {
    const std::string who = "mqtt " + plan_.broker + " (" + topic + ")";
    const std::optional<int> panel = topics_.CommandPanel(topic);
    const std::optional<bool> start = StartOrStop(payload);
    std::string refused;
    // The first failing check gives the reason. The order matters: the missing panel comes first
    // because the later checks dereference it, and a panel must be configured before its write
    // permission is looked at.
    if (!panel) {
        refused = "no panel number in the topic";
    } else if (retained) {
        // A retained order would be obeyed again at every reconnect.
        refused = "a retained order is never obeyed (publish it without retain)";
    } else if (!start) {
        refused = "the payload is not start or stop";
    } else if (!state_.Panel(*panel).configured) {
        refused = "panel " + PanelDigits(*panel) + " is not served";
    } else if (!state_.Panel(*panel).writes_allowed) {
        refused = "writes are not allowed for panel " + PanelDigits(*panel) + " (--allow-writes)";
    }
    if (!refused.empty()) {
        // A refusal is logged and goes no further; no reply is published. The log keeps at most 40
        // bytes of the payload, however long it was.
        Say("order refused from " + who + ": " + refused, {{"event", "order refused"},
                                                           {"client", who},
                                                           {"payload", payload.substr(0, 40)},
                                                           {"reason", refused}});
        return;
    }
    // Queue and orders_ get the same deadline: taken at 10000 ms with the default 800, the order
    // is due to be withdrawn from 10800 on. The id returned here is what ExpireOrders withdraws
    // by.
    const uint64_t id = writes_.Push({0, *panel, *start, who, now_ms + plan_.write_deadline_ms});
    orders_.emplace_back(id, now_ms + plan_.write_deadline_ms);
    log_.Log(
        {"write",
         "panel " + PanelDigits(*panel) + ": " + (*start ? "start" : "stop") + " asked by " + who,
         {{"event", "asked"}, {"panel", *panel}, {"command", *start ? "start" : "stop"}, {"client", who}}});
}

// Runs while disconnected too, so an order accepted just before an outage does not linger in the
// queue.
void Publisher::ExpireOrders(int64_t now_ms) {
    for (auto it = orders_.begin(); it != orders_.end();) {
        if (now_ms < it->second) {
            ++it;
            continue;
        }
        const Withdrawal withdrawal = writes_.Withdraw(it->first);
        if (withdrawal == Withdrawal::RUNNING) {
            // The entry stays and is asked about again at the next Step, until the queue gives
            // another answer.
            ++it;  // on the line: the driver's thread logs its outcome
            continue;
        }
        if (withdrawal == Withdrawal::WITHDRAWN) {
            log_.Log({"write",
                      "an order from mqtt was not sent: the driver's thread was busy past its deadline",
                      {{"event", "withdrawn"}, {"client", "mqtt " + plan_.broker}}});
        }
        // Withdrawn or otherwise no longer running, the order is forgotten; erase returns the next
        // entry, so the loop must not advance again.
        it = orders_.erase(it);
    }
}

// True means the round may go on, whether the message was sent or was not due.
bool Publisher::Offer(const std::string& topic, const std::string& payload, const std::string& key,
                      int64_t now_ms) {
    const auto sent = sent_.find(topic);
    // With every_ms at 60000 and an unchanged key sent at 100000, the topic is skipped at 159999
    // and published at 160000. A changed key goes out at once.
    if (sent != sent_.end() && sent->second.key == key && now_ms - sent->second.at_ms < plan_.every_ms) {
        return true;
    }
    const std::optional<int> id = link_.Publish({topic, payload, true}, plan_.qos);
    if (!id) {
        return false;
    }
    // Recorded only once the library has accepted the message. Were sent_ updated on a refusal,
    // the change would wait for the next interval instead of the next Step.
    flying_[*id] = topic;
    sent_[topic] = {key, now_ms};
    return true;
}

// The payload carries the current ages while the key leaves them out, so ages are refreshed when
// something else changes or the interval runs out.
bool Publisher::OfferJson(const std::string& topic, const Json& json, int64_t now_ms) {
    return Offer(topic, json.dump(), KeyOf(json), now_ms);
}

void Publisher::Publish(int64_t now_ms) {
    const Clocks clocks{now_ms, wall_clock_()};
    // Discovery goes ahead of the state and bypasses Offer, so it is sent whole whenever it is
    // due.
    if (announce_) {
        std::vector<Message> configs = GatewayDiscovery(topics_, identity_);
        for (const int p : plan_.panels) {
            const std::vector<Message> more =
                PanelDiscovery(topics_, identity_, state_.Panel(p), plan_.gates);
            configs.insert(configs.end(), more.begin(), more.end());
        }
        for (const Message& m : configs) {
            const std::optional<int> id = link_.Publish(m, plan_.qos);
            if (!id) {
                // announce_ is still set, so the next Step starts the whole list again; repeating
                // a retained config merely replaces it.
                return;
            }
            flying_[*id] = m.topic;
        }
        announce_ = false;
    }
    const GatewayCounters counters = state_.Counters();
    // "online" here means the serial line is open, not just that the broker is reachable.
    const std::string availability(counters.line_open ? ONLINE : OFFLINE);
    if (!Offer(topics_.Availability(), availability, availability, now_ms) ||
        !OfferJson(topics_.Line(), LineJson(counters, plan_.port, clocks), now_ms)) {
        return;
    }
    for (const int p : plan_.panels) {
        const PanelState panel = state_.Panel(p);
        if (!OfferJson(topics_.Panel(p), PanelJson(panel, plan_.gates, clocks), now_ms)) {
            return;
        }
        for (const std::size_t g : plan_.gates) {
            // The gate number indexes the panel's gates unchecked here, so the plan must hold
            // valid ones. The round's one pair of clocks keeps ages and times of day consistent
            // across gates.
            const GateView gate = ViewGate(p, g, panel.gates[g], now_ms, clocks.wall_ms);
            if (!OfferJson(topics_.Gate(p, g), GateJson(gate, plan_.fahrenheit), now_ms)) {
                return;
            }
            // The bare value only from good readings: a subscriber of it never sees a doubtful one.
            const std::optional<std::string> value = ValueText(gate);
            if (value && !Offer(topics_.Value(p, g), *value, *value, now_ms)) {
                return;
            }
        }
    }
}

std::string MqttStatusText(const MqttStatus& status, int64_t now_ms) {
    if (status.connected) {
        return "mqtt " + std::to_string(status.delivered) + " sent";
    }
    // Whole seconds, rounded down: 12999 ms down shows as 12 s.
    return "mqtt down " + std::to_string((now_ms - status.since_ms) / 1000) + " s";
}

void Publisher::Step() {
    std::vector<Event> events;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so that the events are handled without the lock: Take locks the mutex
        // itself, and callbacks can go on adding events, which wait for the next Step.
        events.swap(inbox_);
    }
    const int64_t now_ms = state_.NowMs();
    for (const Event& event : events) {
        Take(event, now_ms);
    }
    // After the events, so new orders are already listed, and before publishing, so a long round
    // does not delay a withdrawal.
    ExpireOrders(now_ms);
    if (connected_) {
        Publish(now_ms);
    }
}

}  // namespace zorfr::gateway
