// SPDX-License-Identifier: MIT
// libmosquitto runs the connection on its own thread (connecting, reconnecting with back-off,
// MQTT 5); the mirror's thread compares the block with what was last agreed every few
// milliseconds and whenever a message comes, and is the only one that touches the block.
//
// Ordering: the broker sends this client every message in the order it took them, its own
// included (tagged with our client id). While one of our publications of a word is on its way,
// the messages for that word that come before its echo were taken before it, so they are older
// and are dropped; a word changed here is never overwritten by what it replaced.
#include "host/mirror/block_mirror.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <random>

#include "host/core/error.h"
#include "host/core/library_on_demand.h"

namespace panel::mirror {

namespace {

constexpr const char* kOrigin = "panelhost-client";
constexpr int kKeepAliveSeconds = 5;  // the least the client takes
// A link that answers nothing for this long is taken as lost (TCP keepalive probes every second).
constexpr int kDeadLinkMilliseconds = 2500;
constexpr auto kScanPeriod = std::chrono::milliseconds(5);

// libmosquitto, and the TLS libraries it brings, are opened when a mirror starts: no other
// command maps them.
// clang-format off
#define PANEL_MOSQUITTO_CALLS(X) \
  X(mosquitto_connect_async) \
  X(mosquitto_connect_v5_callback_set) \
  X(mosquitto_destroy) \
  X(mosquitto_disconnect) \
  X(mosquitto_disconnect_v5_callback_set) \
  X(mosquitto_int_option) \
  X(mosquitto_lib_cleanup) \
  X(mosquitto_lib_init) \
  X(mosquitto_loop_start) \
  X(mosquitto_loop_stop) \
  X(mosquitto_message_v5_callback_set) \
  X(mosquitto_new) \
  X(mosquitto_property_add_string_pair) \
  X(mosquitto_property_free_all) \
  X(mosquitto_property_read_string_pair) \
  X(mosquitto_publish_v5) \
  X(mosquitto_reason_string) \
  X(mosquitto_reconnect_delay_set) \
  X(mosquitto_socket) \
  X(mosquitto_strerror) \
  X(mosquitto_subscribe_v5) \
  X(mosquitto_tls_set) \
  X(mosquitto_username_pw_set)
// clang-format on

struct MosquittoCalls {
  PANEL_MOSQUITTO_CALLS(PANEL_CALL_POINTER)
};

LibraryOnDemand mosquittoLibrary("libmosquitto.so.1", "the shared block cannot be mirrored");

PANEL_CALLS_LOADER(MosquittoCalls, Mqtt, mosquittoLibrary, PANEL_MOSQUITTO_CALLS)

std::string ClientId() {
  char host[64] = {};
  gethostname(host, sizeof host - 1);
  std::random_device random;
  return "panelhost-" + std::string(host) + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(random() % 100000);
}

// The running mirror, whose status the JSON state and the viewer show.
std::atomic<BlockMirror*> running{nullptr};

std::optional<BlockMirrorStatus> RunningStatus() {
  BlockMirror* mirror = running.load();
  return mirror ? std::optional<BlockMirrorStatus>(mirror->Status()) : std::nullopt;
}

}  // namespace

struct ClientCallbacks {
  static void Connect(mosquitto* client, void* self, int rc, int, const mosquitto_property*) {
    auto* mirror = static_cast<BlockMirror*>(self);
    if (rc != 0) {
      std::lock_guard lock(mirror->guard_);
      mirror->status_.problem =
          std::string("the broker refused: ") + Mqtt().mosquitto_reason_string(rc);
      mirror->refused_ = true;  // the disconnection that follows keeps this reason
      return;
    }
    // Find a dead link in seconds, not at the end of TCP's retries.
    const int fd = Mqtt().mosquitto_socket(client);
    const int on = 1, idle = 1, interval = 1, count = 2, timeout = kDeadLinkMilliseconds;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
    std::lock_guard lock(mirror->guard_);
    mirror->connected_ = true;
    mirror->refused_ = false;
    ++mirror->generation_;
    mirror->wake_.notify_all();
  }

  static void Disconnect(mosquitto*, void* self, int rc, const mosquitto_property*) {
    auto* mirror = static_cast<BlockMirror*>(self);
    std::lock_guard lock(mirror->guard_);
    mirror->connected_ = false;
    if (!mirror->refused_)
      mirror->status_.problem = rc == 0 ? "disconnected" : Mqtt().mosquitto_strerror(rc);
    mirror->wake_.notify_all();
  }

  static void Message(mosquitto*, void* self, const mosquitto_message* message,
                      const mosquitto_property* properties) {
    auto* mirror = static_cast<BlockMirror*>(self);
    BlockMirror::Incoming incoming;
    incoming.topic = message->topic ? message->topic : "";
    if (message->payload && message->payloadlen > 0)
      incoming.payload.assign(static_cast<const char*>(message->payload),
                              static_cast<size_t>(std::min(message->payloadlen, 64)));
    if (message->payloadlen > 64) incoming.payload += "...";
    incoming.retained = message->retain;
    char* name = nullptr;
    char* value = nullptr;
    for (const mosquitto_property* p = Mqtt().mosquitto_property_read_string_pair(
             properties, MQTT_PROP_USER_PROPERTY, &name, &value, false);
         p; p = Mqtt().mosquitto_property_read_string_pair(p, MQTT_PROP_USER_PROPERTY, &name,
                                                           &value, true)) {
      if (name && value && std::string_view(name) == kOrigin && value == mirror->clientId_)
        incoming.own = true;
      free(name);
      free(value);
      name = value = nullptr;
    }
    std::lock_guard lock(mirror->guard_);
    mirror->incoming_.push_back(std::move(incoming));
    mirror->wake_.notify_all();
  }
};

std::string MirrorSettings::Describe() const {
  return "mqtt://" + host + ":" + std::to_string(port) + "/" + name;
}

MirrorSettings ParseMirrorAddress(std::string_view text) {
  const std::string original(text);
  auto refuse = [&](const std::string& why) {
    return Error("--shared-block \"" + original + "\": " + why +
                 " (write mqtt://HOST[:PORT]/NAME, such as mqtt://192.168.1.10/cockpit)");
  };
  if (!text.starts_with("mqtt://")) throw refuse("not an mqtt:// address");
  text.remove_prefix(7);
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) throw refuse("no NAME after the broker");
  MirrorSettings settings;
  std::string_view broker = text.substr(0, slash);
  settings.name = std::string(text.substr(slash + 1));
  if (settings.name.empty() || settings.name.size() > 100)
    throw refuse("NAME is 1 to 100 characters");
  for (char c : settings.name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
      throw refuse("NAME takes letters, digits, '_', '-' and '.' only (it is a topic level)");
  if (const size_t colon = broker.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = broker.substr(colon + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 1 ||
        value > 65535)
      throw refuse("the port must be a number from 1 to 65535");
    settings.port = value;
    broker = broker.substr(0, colon);
  }
  if (broker.empty()) throw refuse("no broker host");
  settings.host = std::string(broker);
  return settings;
}

bool ParseWordValue(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  uint64_t wide = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), wide);
  if (error != std::errc() || end != text.data() + text.size() || wide > 0xFFFFFFFFull)
    return false;
  value = static_cast<uint32_t>(wide);
  return true;
}

BlockMirror::BlockMirror(MirrorSettings settings, std::unique_ptr<SharedBlock> block)
    : settings_(std::move(settings)), block_(std::move(block)), clientId_(ClientId()) {
  try {
    Mqtt();
  } catch (const Error& error) {
    throw Error("--shared-block " + settings_.Describe() + ": " + error.what());
  }
  Mqtt().mosquitto_lib_init();  // one mirror a process: cleaned up with it
  fenceTopic_ = settings_.name + "/.sync/" + clientId_;
  for (const BlockWord& word : BlockWords())
    words_.push_back({std::string(word.name), word.offset, block_->ReadWord(word.offset),
                      block_->ReadWord(word.offset)});
  status_.broker = settings_.Describe();
  status_.state = "connecting";
  running.store(this);
  SetBlockMirrorStatusSource(RunningStatus);

  client_ = Mqtt().mosquitto_new(clientId_.c_str(), true, this);
  if (!client_) throw Error("--shared-block " + settings_.Describe() + ": no MQTT client");
  Mqtt().mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  Mqtt().mosquitto_connect_v5_callback_set(client_, ClientCallbacks::Connect);
  Mqtt().mosquitto_disconnect_v5_callback_set(client_, ClientCallbacks::Disconnect);
  Mqtt().mosquitto_message_v5_callback_set(client_, ClientCallbacks::Message);
  Mqtt().mosquitto_reconnect_delay_set(client_, 1, 8, true);
  if (!settings_.user.empty() &&
      Mqtt().mosquitto_username_pw_set(
          client_, settings_.user.c_str(),
          settings_.password.empty() ? nullptr : settings_.password.c_str()) != MOSQ_ERR_SUCCESS)
    throw Error("--mqtt-user: the client refused the user name");
  if (!settings_.caFile.empty()) {
    const int rc = Mqtt().mosquitto_tls_set(client_, settings_.caFile.c_str(), nullptr, nullptr,
                                            nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS)
      throw Error("--mqtt-ca " + settings_.caFile.string() + ": " + Mqtt().mosquitto_strerror(rc));
  }
  const int rc = Mqtt().mosquitto_connect_async(client_, settings_.host.c_str(), settings_.port,
                                                kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS)
    SetState("connecting",
             rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : Mqtt().mosquitto_strerror(rc));
  // The client's thread reconnects by itself, also when this first attempt failed at once.
  Mqtt().mosquitto_loop_start(client_);
  thread_ = std::thread([this] { Loop(); });
}

BlockMirror::~BlockMirror() {
  {
    std::lock_guard lock(guard_);
    stop_ = true;
    wake_.notify_all();
  }
  thread_.join();
  Mqtt().mosquitto_disconnect(client_);
  Mqtt().mosquitto_loop_stop(client_, false);
  Mqtt().mosquitto_destroy(client_);
  Mqtt().mosquitto_lib_cleanup();
  SetBlockMirrorStatusSource(nullptr);
  running.store(nullptr);
}

bool BlockMirror::WaitReady(double seconds) {
  std::unique_lock lock(guard_);
  return wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return ready_; });
}

BlockMirrorStatus BlockMirror::Status() const {
  std::lock_guard lock(guard_);
  return status_;
}

void BlockMirror::Note(const std::string& line) {
  std::cerr << "shared block " << settings_.Describe() << ": " << line << "\n";
}

void BlockMirror::SetState(const std::string& state, const std::string& problem) {
  BlockMirrorStatus status;
  {
    std::lock_guard lock(guard_);
    if (!problem.empty()) status_.problem = problem;
    if (status_.state == state) return;
    status_.state = state;
    status = status_;
  }
  if (state == "online")
    Note("online");
  else if (state == "offline")
    Note("offline (" + status.problem +
         "); the instruments go on with the local block, reconnecting");
}

void BlockMirror::Publish(Word& word, uint32_t value, bool echoed) {
  const std::string topic = settings_.name + "/" + word.name;
  const std::string payload = std::to_string(value);
  mosquitto_property* properties = nullptr;
  Mqtt().mosquitto_property_add_string_pair(&properties, MQTT_PROP_USER_PROPERTY, kOrigin,
                                            clientId_.c_str());
  const int rc =
      Mqtt().mosquitto_publish_v5(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                  payload.data(), 1, true, properties);
  Mqtt().mosquitto_property_free_all(&properties);
  word.known = value;
  // Not taken: the next connection sends it, as it differs from what the broker holds.
  if (rc != MOSQ_ERR_SUCCESS) return;
  word.agreed = value;
  if (echoed) ++word.inflight;
  std::lock_guard lock(guard_);
  ++status_.published;
}

void BlockMirror::Take(const Incoming& message) {
  if (message.topic == fenceTopic_) {
    {
      std::lock_guard lock(guard_);
      ready_ = true;
      wake_.notify_all();
    }
    SetState("online");
    return;
  }
  const std::string prefix = settings_.name + "/";
  Word* word = nullptr;
  if (message.topic.starts_with(prefix))
    for (Word& candidate : words_)
      if (message.topic.compare(prefix.size(), std::string::npos, candidate.name) == 0)
        word = &candidate;
  uint32_t value = 0;
  if (!word || !ParseWordValue(message.payload, value)) {
    std::lock_guard lock(guard_);
    ++status_.refused;
    status_.lastRefused =
        message.topic + " \"" + message.payload +
        "\": " + (word ? "not a word value (decimal 0 to 4294967295)" : "not a word of the block");
    return;
  }
  if (message.own) {
    if (!message.retained && word->inflight > 0) --word->inflight;
    return;
  }
  // Older than what this host changed and has not yet seen back from the broker.
  if (word->inflight > 0) return;
  block_->WriteWord(word->offset, value);
  word->known = word->agreed = value;
  std::lock_guard lock(guard_);
  ++status_.received;
}

void BlockMirror::Loop() {
  std::vector<Incoming> taken;
  for (;;) {
    uint64_t generation = 0;
    bool connected = false, stopping = false;
    {
      std::unique_lock lock(guard_);
      wake_.wait_for(lock, kScanPeriod, [this] { return stop_ || !incoming_.empty(); });
      taken.swap(incoming_);
      generation = generation_;
      connected = connected_;
      stopping = stop_;
    }
    if (generation != generationSeen_ && connected) {
      generationSeen_ = generation;
      // What changed here meanwhile goes first, then the standing words are read: a word
      // changed here during a partition reaches the broker after the one it replaced.
      // A word whose publication may have been lost with the link goes again too.
      for (Word& word : words_) {
        const uint32_t value = block_->ReadWord(word.offset);
        const bool changed = value != word.agreed || word.inflight > 0;
        word.inflight = 0;
        if (changed) Publish(word, value, false);
      }
      Mqtt().mosquitto_subscribe_v5(client_, nullptr, (settings_.name + "/+").c_str(), 1, 0,
                                    nullptr);
      Mqtt().mosquitto_subscribe_v5(client_, nullptr, fenceTopic_.c_str(), 1, 0, nullptr);
      Mqtt().mosquitto_publish_v5(client_, nullptr, fenceTopic_.c_str(), 1, "0", 1, false, nullptr);
      online_ = true;
    } else if (!connected && online_) {
      online_ = false;
      SetState("offline");
    }
    for (const Incoming& message : taken) Take(message);
    taken.clear();
    for (Word& word : words_) {
      const uint32_t value = block_->ReadWord(word.offset);
      if (value == word.known) continue;
      if (online_)
        Publish(word, value, true);
      else
        word.known = value;  // sent when the broker is back, if it still differs then
    }
    if (stopping) break;
  }
  // The last changes made here: wait a little for the broker to send them back.
  if (!online_) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  auto unsent = [this] {
    for (const Word& word : words_)
      if (word.inflight > 0) return true;
    return false;
  };
  while (unsent() && std::chrono::steady_clock::now() < end) {
    {
      std::unique_lock lock(guard_);
      wake_.wait_for(lock, kScanPeriod, [this] { return !incoming_.empty(); });
      taken.swap(incoming_);
    }
    for (const Incoming& message : taken) Take(message);
    taken.clear();
  }
}

}  // namespace panel::mirror
