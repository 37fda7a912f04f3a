/*
 * Runs the gateway's MQTT session on libmosquitto. Start sets the options, the callbacks and the
 * last will before it connects, then starts the library's network thread; from then on the static
 * callbacks run on that thread and get the link back from the self pointer. They pass connects,
 * losses, deliveries and messages to the Publisher, whose methods therefore have to stand calls
 * from another thread. Stop shares awaited_ with them, under mutex_, to learn that the last
 * message was delivered.
 */
#include "tools/gateway/mosquitto_link_win32.h"

#include <mosquitto.h>
#include <winsock2.h>

#include <chrono>

#include "tools/gateway/core/network.h"

namespace zorfr::gateway {
namespace {

constexpr unsigned FIRST_RECONNECT_S = 1;
constexpr unsigned LONGEST_RECONNECT_S = 30;
constexpr auto LAST_MESSAGE_WAIT = std::chrono::seconds(1);

// "The connection was lost." as a clause of the gateway's own sentences.
std::string Clause(std::string text) {
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::string LibmosquittoVersion() {
    int major = 0;
    int minor = 0;
    int revision = 0;
    mosquitto_lib_version(&major, &minor, &revision);
    return "libmosquitto " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(revision);
}

MosquittoLink::MosquittoLink(const MqttSettings& settings, std::string client_id, const Network& network)
    : settings_(settings), client_id_(std::move(client_id)), network_(network) {
    mosquitto_lib_init();
}

// Also cleans up after a Start that failed halfway, when mosq_ is set but running_ is not. A
// thread still running is stopped by force, as no disconnect was asked for, and it has to end
// before the handle it uses is destroyed.
MosquittoLink::~MosquittoLink() {
    if (mosq_ != nullptr) {
        if (running_) {
            mosquitto_loop_stop(mosq_, true);
        }
        mosquitto_destroy(mosq_);
    }
    mosquitto_lib_cleanup();
}

std::string MosquittoLink::Why(int rc) const {
    // A failed connect or a lost socket: Winsock has the cause, errno does not.
    if (rc == MOSQ_ERR_ERRNO) {
        // Winsock keeps its last error per thread, so Why has to run on the thread whose call
        // failed, before another socket call overwrites the code. 0 means no cause is on record.
        const int code = WSAGetLastError();
        return code != 0 ? network_.ErrorText(code) : "the connection failed";
    }
    return Clause(mosquitto_strerror(rc));
}

std::string MosquittoLink::Start(Publisher& publisher, const Message& will) {
    publisher_ = &publisher;
    // A clean session: nothing the broker kept for an earlier run (an order above all) reaches this one.
    mosq_ = mosquitto_new(client_id_.c_str(), true, this);
    if (mosq_ == nullptr) {
        return "the MQTT client could not be made (client id " + client_id_ + ")";
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);  // else back-to-back messages wait ~40 ms each
    mosquitto_reconnect_delay_set(mosq_, FIRST_RECONNECT_S, LONGEST_RECONNECT_S, true);
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
    mosquitto_publish_callback_set(mosq_, OnPublish);
    mosquitto_message_callback_set(mosq_, OnMessage);
    if (!settings_.user.empty()) {
        mosquitto_username_pw_set(mosq_, settings_.user.c_str(),
                                  settings_.password.empty() ? nullptr : settings_.password.c_str());
    }
    // Set before the connect, because the will travels in the CONNECT packet. It is retained at
    // QoS 1, so a client that subscribes after the gateway has died still finds it.
    if (const int rc = mosquitto_will_set(mosq_, will.topic.c_str(), static_cast<int>(will.payload.size()),
                                          will.payload.data(), 1, true);
        rc != MOSQ_ERR_SUCCESS) {
        return "the last will was refused: " + Why(rc);
    }
    const int rc =
        mosquitto_connect_async(mosq_, settings_.host.c_str(), settings_.port, settings_.keepalive_s);
    // A name that does not resolve now may later (the network thread tries it again); a bad one never.
    if (rc == MOSQ_ERR_INVAL) {
        return "the broker " + settings_.host + ":" + std::to_string(settings_.port) +
               " cannot be reached: " + Why(rc);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        publisher_->Disconnected(Why(rc));  // the network thread tries again
    }
    if (const int loop = mosquitto_loop_start(mosq_); loop != MOSQ_ERR_SUCCESS) {
        return "the MQTT thread did not start: " + Why(loop);
    }
    running_ = true;
    return "";
}

void MosquittoLink::Stop(const Message& last) {
    if (!running_) {
        return;
    }
    int id = 0;
    if (mosquitto_publish(mosq_, &id, last.topic.c_str(), static_cast<int>(last.payload.size()),
                          last.payload.data(), 1, last.retain) == MOSQ_ERR_SUCCESS) {
        std::unique_lock lock(mutex_);
        awaited_ = id;
        delivered_.wait_for(lock, LAST_MESSAGE_WAIT, [this] { return !awaited_; });
    }
    // First the disconnect, then the join: without force, mosquitto_loop_stop waits for the thread
    // to end by itself, which it does only after a disconnect.
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    running_ = false;
}

// The id is the one OnPublish later reports through Delivered. An empty result means libmosquitto
// did not take the message.
std::optional<int> MosquittoLink::Publish(const Message& message, int qos) {
    int id = 0;
    const int rc =
        mosquitto_publish(mosq_, &id, message.topic.c_str(), static_cast<int>(message.payload.size()),
                          message.payload.data(), qos, message.retain);
    return rc == MOSQ_ERR_SUCCESS ? std::optional<int>(id) : std::nullopt;
}

// True means the request was accepted, not that the broker granted it. With a clean session the
// broker forgets subscriptions at a disconnect, so they have to be made again after each connect.
bool MosquittoLink::Subscribe(const std::string& filter, int qos) {
    return mosquitto_subscribe(mosq_, nullptr, filter.c_str(), qos) == MOSQ_ERR_SUCCESS;
}

void MosquittoLink::OnConnect(mosquitto*, void* self, int rc) {
    auto* link = static_cast<MosquittoLink*>(self);
    if (rc == 0) {
        link->publisher_->Connected();
    } else {
        std::string why = mosquitto_connack_string(rc);  // "Connection Refused: not authorised."
        // Keeps what follows the colon; Clause then drops the full stop, which gives "the broker
        // refused the connection (not authorised)".
        if (const std::size_t colon = why.find(": "); colon != std::string::npos) {
            why = why.substr(colon + 2);
        }
        link->publisher_->Disconnected("the broker refused the connection (" + Clause(why) + ")");
    }
}

void MosquittoLink::OnDisconnect(mosquitto*, void* self, int rc) {
    auto* link = static_cast<MosquittoLink*>(self);
    if (rc == MOSQ_ERR_CONN_REFUSED) {
        return;  // the connect callback said why, in the broker's words
    }
    link->publisher_->Disconnected(rc == 0 ? "disconnected" : link->Why(rc));
}

void MosquittoLink::OnPublish(mosquitto*, void* self, int id) {
    auto* link = static_cast<MosquittoLink*>(self);
    link->publisher_->Delivered(id);
    std::lock_guard lock(link->mutex_);
    if (link->awaited_ == id) {
        link->awaited_.reset();
        link->delivered_.notify_all();
    }
}

void MosquittoLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* link = static_cast<MosquittoLink*>(self);
    // Copied, as libmosquitto frees the message after the callback. An empty payload can arrive as
    // a null pointer, for which the length is forced to 0.
    const std::string payload(
        static_cast<const char*>(message->payload),
        message->payload == nullptr ? 0 : static_cast<std::size_t>(message->payloadlen));
    link->publisher_->Received(message->topic, payload, message->retain);
}

}  // namespace zorfr::gateway
