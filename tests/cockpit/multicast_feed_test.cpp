// SPDX-License-Identifier: MIT
// One feed for every display host: a sender of a recording to a multicast group on the
// simulator's machine, display hosts on other machines (and two on one) joining it.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/cockpit/cockpit_support.h"
#include "tests/cockpit/network.h"
#include "tests/support/temp_folder.h"

namespace panel::test {
namespace {

constexpr const char* kGroup = "239.255.50.1";
constexpr const char* kPort = "5500";

// Drops each line's text up to the first space and keeps the rest: "12 a b" becomes "a b". Lines
// without a space are left out. Recordings are thus compared without their first field.
std::vector<std::string> RecordTexts(const std::string& recording) {
  std::vector<std::string> texts;
  std::istringstream in(recording);
  for (std::string line; std::getline(in, line);)
    if (const size_t space = line.find(' '); space != std::string::npos)
      texts.push_back(line.substr(space + 1));
  return texts;
}

struct Listener {
  int machine;
  std::vector<std::string> extra;  // options beyond --feed
};

// Every record the sender sends reaches every display host: two machines, and two hosts on one
// of them taking the same group and port, one of them naming its interface.
TEST(MulticastFeed, EveryRecordReachesEveryDisplayHost) {
  if (const auto why = NamespacesUnavailable()) GTEST_SKIP() << *why;
  TestNetwork network(3);
  TempFolder folder;
  const int records = 120;
  // The position in this list numbers the output files and process names, so the third listener
  // writes host2.rec although it runs on machine 2.
  const Listener listeners[] = {{1, {}}, {2, {}}, {2, {"--feed-interface", network.Address(2)}}};
  std::vector<StartedProcess> recorders;
  for (size_t i = 0; i < std::size(listeners); ++i) {
    std::vector<std::string> arguments = {"record",
                                          "--feed",
                                          std::string("udp://") + kGroup + ":" + kPort,
                                          "host" + std::to_string(i) + ".rec",
                                          "--records",
                                          std::to_string(records)};
    arguments.insert(arguments.end(), listeners[i].extra.begin(), listeners[i].extra.end());
    recorders.push_back(network.Start(listeners[i].machine, Panelhost(arguments), folder.Path(),
                                      "recorder" + std::to_string(i), PanelhostEnvironment()));
  }
  // A record sent before a host has joined the group is lost to it, so the sender must wait for
  // every recorder's message.
  for (const StartedProcess& recorder : recorders)
    ASSERT_TRUE(WaitFor([&] {
      return ReadText(recorder.err).find("recording udp://") != std::string::npos;
    })) << ReadText(recorder.err);

  const std::filesystem::path flight = kFixtures / "turn-heading-hold.rec";
  // Sends 120 records at 60 a second, about two seconds of feed, out of machine 0's own address.
  const ProcessResult sent = network.Run(0,
                                         {kFeedSender.string(), kGroup, kPort, network.Address(0),
                                          "60", std::to_string(records), flight.string()},
                                         folder.Path(), "sender");
  ASSERT_EQ(sent.exitCode, 0) << sent.err;

  // The sender stops after 120 records, so only that many are expected. resize would pad a shorter
  // recording with empty texts, so the fixture must hold at least 120.
  std::vector<std::string> expected = RecordTexts(ReadText(flight));
  expected.resize(records);
  for (size_t i = 0; i < recorders.size(); ++i) {
    // The file is read only after its recorder has ended, when nothing more is written to it.
    const ProcessResult finished = FinishProcess(recorders[i], 30);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    // Comparing the whole lists catches lost, repeated and reordered records alike.
    EXPECT_EQ(RecordTexts(ReadText(folder.Path() / ("host" + std::to_string(i) + ".rec"))),
              expected)
        << "display host " << i << " on machine " << listeners[i].machine;
  }
}

// Runs the program directly instead of on a TestNetwork, so it needs no namespaces and is not
// skipped where they are missing.
TEST(MulticastFeed, AnInterfaceIsOnlyForAGroupAndMustBeAnAddress) {
  TempFolder folder;
  folder.Write("show.panel", "load Vexo_EADI\npass\n");
  // Each case breaks one rule: an interface with a unicast address, an interface given by name
  // instead of by number, and an interface with a replay from a file.
  struct Case {
    std::vector<std::string> feed;
    std::string message;
  } cases[] = {
      {{"--feed", "udp://127.0.0.1:5500", "--feed-interface", "127.0.0.1"},
       "--feed-interface \"127.0.0.1\": --feed \"udp://127.0.0.1:5500\" is not a multicast "
       "group (224.0.0.0/4)"},
      {{"--feed", "udp://239.255.50.1:5500", "--feed-interface", "eth0"},
       "--feed-interface \"eth0\": not a numeric IPv4 address"},
      {{"--feed", "file:none.rec", "--feed-interface", "127.0.0.1"},
       "--feed-interface \"127.0.0.1\": a replay joins no group"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = Panelhost({"run", "show.panel"});
    argv.insert(argv.end(), c.feed.begin(), c.feed.end());
    const ProcessResult run =
        FinishProcess(StartProcess(argv, folder.Path(), PanelhostEnvironment()), 30);
    // The exit code alone would not tell which rule refused the options, so the message is checked
    // too, as a part of the error output.
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace panel::test
