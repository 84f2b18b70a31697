// SPDX-License-Identifier: MIT
// The shared block mirrored across machines through an MQTT broker: each word a retained topic
// NAME/<word name> holding its value as decimal text. Words this host's instruments change are
// published (QoS 1); words from the broker are written into this host's block, never echoed
// back. The local block stays what the modules open; the mirror only reads and writes it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/core/block_mirror_status.h"
#include "host/core/shared_block.h"

struct mosquitto;
struct mosquitto_message;

namespace panel::mirror {

struct MirrorSettings {
  std::string host;  // numeric or a name the resolver knows
  int port = 1883;
  std::string name;  // the topics' first level
  std::string user;
  std::string password;
  std::filesystem::path caFile;  // TLS with this CA; empty: plain TCP
  std::string Describe() const;  // mqtt://HOST:PORT/NAME
};

// "mqtt://HOST[:PORT]/NAME". Throws Error saying what is wrong.
MirrorSettings ParseMirrorAddress(std::string_view text);

// A word's value as the broker carries it: decimal text of 0..4294967295, nothing else.
bool ParseWordValue(std::string_view text, uint32_t& value);

class BlockMirror {
 public:
  // Starts mirroring `block` (a view of the host's block). Throws Error for settings the client
  // refuses (a CA file it cannot read).
  BlockMirror(MirrorSettings settings, std::unique_ptr<SharedBlock> block);
  // Publishes what changed here last and waits a little for the broker to take it.
  ~BlockMirror();
  BlockMirror(const BlockMirror&) = delete;
  BlockMirror& operator=(const BlockMirror&) = delete;

  // Waits until the broker is reached and its standing words are read, up to `seconds`.
  bool WaitReady(double seconds);
  BlockMirrorStatus Status() const;

 private:
  struct Incoming {
    std::string topic;
    std::string payload;
    bool retained = false;
    bool own = false;
  };
  struct Word {
    std::string name;
    size_t offset;
    uint32_t known;    // the value last seen in the block
    uint32_t agreed;   // the value last written here from the broker, or published to it
    int inflight = 0;  // our publications the broker has not yet sent back
  };

  friend struct ClientCallbacks;
  void Loop();
  void Publish(Word& word, uint32_t value, bool echoed);
  void Take(const Incoming& message);
  void Note(const std::string& line);
  void SetState(const std::string& state, const std::string& problem = {});

  MirrorSettings settings_;
  std::unique_ptr<SharedBlock> block_;
  std::string clientId_;
  std::string fenceTopic_;
  mosquitto* client_ = nullptr;
  std::vector<Word> words_;

  mutable std::mutex guard_;  // what the client's thread hands over, and the status
  std::condition_variable wake_;
  std::vector<Incoming> incoming_;
  bool connected_ = false;   // as the client's thread last told
  bool refused_ = false;     // the broker refused the last connection
  uint64_t generation_ = 0;  // connections it made
  bool stop_ = false;
  bool ready_ = false;
  BlockMirrorStatus status_;

  uint64_t generationSeen_ = 0;  // by the mirror's thread
  bool online_ = false;
  std::thread thread_;
};

}  // namespace panel::mirror
