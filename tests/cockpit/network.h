// SPDX-License-Identifier: MIT
// A cockpit of several machines on one: each machine a network namespace on a bridge of its own
// namespace, each display host with a /dev/shm of its own, links that can be cut (nftables) or
// delayed (vde's wirefilter). Everything made is removed at destruction, also after a failure.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace panel::test {

// Why namespaces cannot be made here (not root, no ip, no tmpfs in a namespace), or nothing.
std::optional<std::string> NamespacesUnavailable();

class TestNetwork {
 public:
  // `machines` namespaces on 10.231.1.0/24: machine i has 10.231.1.(10 + i).
  explicit TestNetwork(int machines);
  ~TestNetwork();
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  std::string Address(int machine) const;
  const std::string& Namespace(int machine) const { return names_.at(machine); }

  // Starts argv on a machine, with a /dev/shm of its own, its output in `folder` under
  // `outputName`. Ended by its process id at destruction if still running.
  StartedProcess Start(int machine, const std::vector<std::string>& argv,
                       const std::filesystem::path& folder, const std::string& outputName,
                       const std::vector<std::string>& environment = {},
                       const std::filesystem::path& input = {});
  // Runs a command on a machine and waits for it (a /dev/shm of its own too).
  ProcessResult Run(int machine, const std::vector<std::string>& argv,
                    const std::filesystem::path& folder, const std::string& outputName,
                    double timeoutSeconds = 30);
  // Ends a started process (SIGTERM, then SIGKILL) and collects what it wrote.
  ProcessResult Stop(const StartedProcess& process, double graceSeconds = 5);

  // Drops everything on a machine's link, both ways, until Heal.
  void Cut(int machine);
  void Heal(int machine);
  // Delays both directions of a machine's link by `milliseconds` ± `jitter` through a vde hub
  // and wirefilter; false with the reason in `problem` when the tools are missing.
  bool Delay(int machine, int milliseconds, int jitter, std::string& problem);

 private:
  void Command(const std::vector<std::string>& argv);
  std::string switch_;              // the namespace of the bridge
  std::vector<std::string> names_;  // one namespace a machine
  std::vector<pid_t> started_;
  std::vector<std::filesystem::path> folders_;  // vde sockets
  std::filesystem::path scratch_;
};

}  // namespace panel::test
