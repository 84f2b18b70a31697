// SPDX-License-Identifier: MIT
// The broker and the display hosts of the mirror tests: mosquitto on the simulator's machine,
// panelhost view on the others driven through its control channel (a FIFO on its standard
// input), and the broker's standing words read with mosquitto_sub.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cockpit/network.h"

namespace panel::test {

constexpr const char* kBlockTopic = "cockpit";

// Why the broker's tools are missing, or nothing.
std::optional<std::string> BrokerUnavailable();

class Broker {
 public:
  // With `user`, the broker takes only that user with `password`.
  Broker(TestNetwork& network, int machine, const std::filesystem::path& folder,
         const std::string& user = "", const std::string& password = "");
  ~Broker();
  void Stop();
  void Start();
  // --shared-block's value for the display hosts.
  std::string Address() const;
  // The retained words as the broker holds them (waits until it holds `count` of them).
  std::map<std::string, std::string> Words(size_t count) const;
  // A retained message on a topic below the block's name, as any client on the LAN could send.
  void Put(const std::string& word, const std::string& payload) const;

 private:
  TestNetwork& network_;
  int machine_;
  std::filesystem::path folder_;
  StartedProcess process_;
  bool running_ = false;
  int starts_ = 0;
};

class DisplayHost {
 public:
  DisplayHost(TestNetwork& network, int machine, const std::filesystem::path& folder,
              const std::string& name, const std::vector<std::string>& arguments);
  ~DisplayHost();
  DisplayHost(const DisplayHost&) = delete;
  DisplayHost& operator=(const DisplayHost&) = delete;

  // Sends a control command and returns its answer ("ok ...", "error: ...").
  std::string Ask(const std::string& command);
  nlohmann::json State();
  uint32_t Word(const std::string& name);
  std::string MirrorState();
  // Waits until `done` holds of the host's state; false after the guard.
  bool WaitState(const std::function<bool(const nlohmann::json&)>& done, double seconds = 60);
  const std::string& Name() const { return name_; }
  std::string Errors() const;

 private:
  std::optional<std::string> NextLine(double seconds);
  TestNetwork& network_;
  std::string name_;
  std::filesystem::path fifo_;
  int control_ = -1;
  StartedProcess process_;
  size_t read_ = 0;
};

}  // namespace panel::test
