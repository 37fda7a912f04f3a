// The MQTT link on libmosquitto: its own network thread connects, reconnects with a growing pause, and
// reports to the publisher; the last will says "offline" on the availability topic when the gateway dies.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "tools/gateway/mqtt/publisher.h"
#include "tools/gateway/mqtt/settings.h"

struct mosquitto;
struct mosquitto_message;

namespace zorfr::gateway {

class Network;

class MosquittoLink : public MqttLink {
  public:
    MosquittoLink(const MqttSettings& settings, std::string client_id, const Network& network);
    ~MosquittoLink() override;
    MosquittoLink(const MosquittoLink&) = delete;
    MosquittoLink& operator=(const MosquittoLink&) = delete;

    // Connects (in the background, again and again until Stop); empty, or why it cannot start at all.
    std::string Start(Publisher& publisher, const Message& will);
    // Publishes `last` (the availability's "offline"), waits a second at most for it, and disconnects.
    void Stop(const Message& last);

    std::optional<int> Publish(const Message& message, int qos) override;
    bool Subscribe(const std::string& filter, int qos) override;

  private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int id);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    std::string Why(int rc) const;

    const MqttSettings& settings_;
    std::string client_id_;
    const Network& network_;
    mosquitto* mosq_ = nullptr;
    Publisher* publisher_ = nullptr;
    bool running_ = false;
    std::mutex mutex_;
    std::condition_variable delivered_;
    std::optional<int> awaited_;  // Stop's last message
};

// "libmosquitto 2.0.11"
std::string LibmosquittoVersion();

}  // namespace zorfr::gateway
