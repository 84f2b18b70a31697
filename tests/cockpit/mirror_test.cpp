// SPDX-License-Identifier: MIT
// The shared block mirrored through a broker: display hosts on machines of their own, the broker
// on the simulator's machine, links cut, delayed and the broker restarted.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "tests/cockpit/cockpit_support.h"
#include "tests/cockpit/mirror_support.h"
#include "tests/cockpit/network.h"
#include "tests/support/temp_folder.h"

namespace panel::test {
namespace {

using Json = nlohmann::json;

const char* const kWords[] = {"fdOn", "fdHeadingSelect", "altitudeReadoutSelect"};
const char* const kSwitches[] = {"FdOnSwitchArea", "FdHeadingSelectSwitchArea",
                                 "AltitudeReadoutSwitchArea"};

#define SKIP_WITHOUT_A_NETWORK()                                        \
  do {                                                                  \
    if (const auto why = NamespacesUnavailable()) GTEST_SKIP() << *why; \
    if (const auto why = BrokerUnavailable()) GTEST_SKIP() << *why;     \
  } while (false)

// A click script for each switch, for the hosts' control channels.
void WriteClicks(const TempFolder& folder) {
  for (const char* area : kSwitches)
    folder.Write(std::string(area) + ".panel",
                 std::string("load Vexo_EADI\nclick Vexo_EADI ") + area + "\n");
}

std::vector<std::string> Mirrored(const Broker& broker) {
  return {"Vexo_EADI", "--shared-block", broker.Address()};
}

// A host has reached the broker and read its standing words.
void WaitOnline(DisplayHost& host) {
  ASSERT_TRUE(host.WaitState([](const Json& s) { return s["blockMirror"]["state"] == "online"; }))
      << host.Name() << ": " << host.Errors();
}

// A broker on machine 0 and display hosts "a" and "b" on machines 1 and 2, mirrored through it
// and both online, with the click scripts in their folder.
struct MirroredPair {
  explicit MirroredPair(TestNetwork& network)
      : broker(network, 0, WithClicks(folder)),
        a(network, 1, folder.Path(), "a", Mirrored(broker)),
        b(network, 2, folder.Path(), "b", Mirrored(broker)) {
    WaitOnline(a);
    WaitOnline(b);
  }
  static const std::filesystem::path& WithClicks(const TempFolder& folder) {
    WriteClicks(folder);
    return folder.Path();
  }

  TempFolder folder;
  Broker broker;
  DisplayHost a;
  DisplayHost b;
};

bool Shows(const Json& state, const char* word, uint32_t value) {
  return state["block"][word].get<uint32_t>() == value;
}

TEST(MirroredBlock, ASwitchClickedOnOneHostIsSeenOnTheOtherAndByAHostStartedLate) {
  SKIP_WITHOUT_A_NETWORK();
  TestNetwork network(4);
  MirroredPair pair(network);
  auto& [folder, broker, a, b] = pair;
  ASSERT_EQ(b.Ask("window before.png"), "ok before.png");

  // The flight director's switch on A: its word on B, and B's flight director bars drawn.
  ASSERT_EQ(a.Ask("script FdOnSwitchArea.panel"), "ok");
  ASSERT_TRUE(b.WaitState([](const Json& s) { return Shows(s, "fdOn", 1); })) << b.Errors();
  ASSERT_TRUE(b.WaitState([](const Json& s) {
    return s["gauges"]["Vexo_EADI"]["elements"]["FdRollBar"]["hidden"] == false;
  }));
  ASSERT_EQ(b.Ask("window after.png"), "ok after.png");
  EXPECT_NE(ReadText(folder.Path() / "before.png"), ReadText(folder.Path() / "after.png"))
      << "B's picture did not change";

  // And back: the altitude readout's switch on B reaches A; A's flight director stays on.
  ASSERT_EQ(b.Ask("script AltitudeReadoutSwitchArea.panel"), "ok");
  ASSERT_TRUE(a.WaitState([](const Json& s) { return Shows(s, "altitudeReadoutSelect", 1); }))
      << "a: " << a.State()["block"] << a.State()["blockMirror"] << " b: " << b.State()["block"]
      << b.State()["blockMirror"] << b.Errors();
  EXPECT_EQ(a.Word("fdOn"), 1u);

  // A host that starts late reads the switches as they stand, before its first pass.
  folder.Write("late.panel", "load Vexo_EADI\npass\n");
  const ProcessResult late =
      network.Run(3, Panelhost({"run", "late.panel", "--json", "--shared-block", broker.Address()}),
                  folder.Path(), "late");
  ASSERT_EQ(late.exitCode, 0) << late.err;
  const Json state = Json::parse(late.out);
  EXPECT_EQ(state["block"]["fdOn"], 1);
  EXPECT_EQ(state["block"]["altitudeReadoutSelect"], 1);
  EXPECT_EQ(state["gauges"]["Vexo_EADI"]["elements"]["FdRollBar"]["hidden"], false);
  EXPECT_EQ(state["blockMirror"]["state"], "online");
}

// 100 switch clicks spread over both hosts, their links delayed 20 ms ± 10 ms: both hosts and the
// broker end with the same words.
TEST(MirroredBlock, TogglesOnBothHostsThroughDelayedLinksEndInTheSameWords) {
  SKIP_WITHOUT_A_NETWORK();
  TestNetwork network(3);
  std::string problem;
  for (int machine : {1, 2})
    if (!network.Delay(machine, 20, 10, problem)) GTEST_SKIP() << problem;
  MirroredPair pair(network);
  auto& [folder, broker, a, b] = pair;
  DisplayHost* hosts[] = {&a, &b};
  std::mt19937 random(7);
  for (int i = 0; i < 100; ++i) {
    DisplayHost& host = *hosts[random() % 2];
    ASSERT_EQ(host.Ask(std::string("script ") + kSwitches[random() % 3] + ".panel"), "ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
  }
  // Converged: both hosts agree with each other and with the broker, and stay so.
  std::map<std::string, std::string> standing;
  const bool converged = WaitFor(
      [&] {
        const Json sa = a.State(), sb = b.State();
        if (sa["block"] != sb["block"]) return false;
        standing = broker.Words(3);
        for (const char* word : kWords)
          if (standing[word] != std::to_string(sa["block"][word].get<uint32_t>())) return false;
        return true;
      },
      120);
  EXPECT_TRUE(converged) << "a: " << a.State()["block"] << " b: " << b.State()["block"];
  for (const Json& mirror : {a.State()["blockMirror"], b.State()["blockMirror"]}) {
    EXPECT_GT(mirror["published"].get<int>(), 0) << mirror;
    EXPECT_GT(mirror["received"].get<int>(), 0) << mirror;
  }
}

// A host's link cut: it shows the block offline and goes on with its own; its changes made
// meanwhile reach the other host after the link comes back, and of a word changed on both, the
// write that reached the broker later wins.
TEST(MirroredBlock, ACutLinkShowsOfflineThenHealsByItself) {
  SKIP_WITHOUT_A_NETWORK();
  if (::access("/usr/sbin/nft", X_OK) != 0) GTEST_SKIP() << "nft is not installed (nftables)";
  TestNetwork network(3);
  MirroredPair pair(network);
  auto& [folder, broker, a, b] = pair;

  network.Cut(1);
  const auto cut = std::chrono::steady_clock::now();
  // Changed on both sides while A is away: B's reaches the broker at once, A's only later.
  ASSERT_EQ(b.Ask("script FdOnSwitchArea.panel"), "ok");
  ASSERT_EQ(b.Ask("block altitudeReadoutSelect 5"), "ok");
  ASSERT_TRUE(a.WaitState([](const Json& s) { return s["blockMirror"]["state"] == "offline"; }))
      << a.Errors();
  EXPECT_EQ(a.State()["blockMirror"]["offline"], true);
  // The instruments go on with the local block.
  ASSERT_EQ(a.Ask("block altitudeReadoutSelect 7"), "ok");
  ASSERT_EQ(a.Ask("script FdOnSwitchArea.panel"), "ok");
  EXPECT_TRUE(a.WaitState([](const Json& s) {
    return s["gauges"]["Vexo_EADI"]["elements"]["FdRollBar"]["hidden"] == false;
  }));
  ASSERT_EQ(a.Ask("script FdOnSwitchArea.panel"), "ok");
  EXPECT_TRUE(a.WaitState([](const Json& s) { return Shows(s, "fdOn", 0); }));
  std::this_thread::sleep_until(cut + std::chrono::seconds(5));
  network.Heal(1);

  auto agreed = [](const Json& s) {
    return s["blockMirror"]["state"] == "online" && Shows(s, "fdOn", 1) &&
           Shows(s, "altitudeReadoutSelect", 7);
  };
  EXPECT_TRUE(a.WaitState(agreed)) << a.State()["block"] << a.Errors();
  EXPECT_TRUE(b.WaitState(agreed)) << b.State()["block"];
  const std::map<std::string, std::string> standing = broker.Words(2);
  EXPECT_EQ(standing.at("altitudeReadoutSelect"), "7");
}

TEST(MirroredBlock, BothHostsReconnectToARestartedBroker) {
  SKIP_WITHOUT_A_NETWORK();
  TestNetwork network(3);
  MirroredPair pair(network);
  auto& [folder, broker, a, b] = pair;
  ASSERT_EQ(a.Ask("script FdOnSwitchArea.panel"), "ok");
  ASSERT_TRUE(b.WaitState([](const Json& s) { return Shows(s, "fdOn", 1); }));

  broker.Stop();
  for (DisplayHost* host : {&a, &b})
    EXPECT_TRUE(host->WaitState([](const Json& s) { return s["blockMirror"]["offline"] == true; }))
        << host->Name();
  broker.Start();
  for (DisplayHost* host : {&a, &b})
    EXPECT_TRUE(host->WaitState([](const Json& s) {
      return s["blockMirror"]["state"] == "online";
    })) << host->Name()
        << host->Errors();
  // The words went on across the restart.
  ASSERT_EQ(b.Ask("script FdOnSwitchArea.panel"), "ok");
  EXPECT_TRUE(a.WaitState([](const Json& s) { return Shows(s, "fdOn", 0); }));
  EXPECT_EQ(broker.Words(1).at("fdOn"), "0");
}

// Anyone on the LAN can publish to the broker: what is not a word's value is refused and counted,
// and the block keeps its words.
TEST(MirroredBlock, AMessageThatIsNotAWordValueIsRefusedAndCounted) {
  SKIP_WITHOUT_A_NETWORK();
  TestNetwork network(2);
  TempFolder folder;
  WriteClicks(folder);
  Broker broker(network, 0, folder.Path());
  DisplayHost a(network, 1, folder.Path(), "a", Mirrored(broker));
  WaitOnline(a);
  ASSERT_EQ(a.Ask("script FdOnSwitchArea.panel"), "ok");
  ASSERT_TRUE(WaitFor([&] { return broker.Words(1).contains("fdOn"); }));
  struct Garbage {
    const char* word;
    const char* payload;
    const char* reason;
  } cases[] = {
      {"fdOn", "garbage", "not a word value"},    {"fdOn", "-1", "not a word value"},
      {"fdOn", "4294967296", "not a word value"}, {"fdOn", "1.0", "not a word value"},
      {"fdOn", " 1", "not a word value"},         {"noSuchWord", "1", "not a word of the block"},
  };
  int refused = 0;
  for (const Garbage& c : cases) {
    broker.Put(c.word, c.payload);
    ++refused;
    ASSERT_TRUE(a.WaitState([&](const Json& s) { return s["blockMirror"]["refused"] == refused; }))
        << c.payload;
    const Json state = a.State();
    EXPECT_NE(state["blockMirror"]["lastRefused"].get<std::string>().find(c.reason),
              std::string::npos)
        << state["blockMirror"];
    EXPECT_EQ(state["block"]["fdOn"], 1) << c.payload;
  }
  // A valid word still comes through after them.
  broker.Put("fdOn", "0");
  EXPECT_TRUE(a.WaitState([](const Json& s) { return Shows(s, "fdOn", 0); }));
}

// The broker takes only its user: the password from a file or the environment brings a host in,
// a wrong one leaves it offline with the broker's reason, and the command line takes none.
TEST(MirroredBlock, ABrokerWithUsersTakesTheRightPasswordFromAFileOrTheEnvironment) {
  SKIP_WITHOUT_A_NETWORK();
  TestNetwork network(2);
  TempFolder folder;
  Broker broker(network, 0, folder.Path(), "captain", "s3cret word");
  folder.Write("right", "s3cret word\n");
  folder.Write("wrong", "guess\n");
  folder.Write("show.panel", "load Vexo_EADI\npass\n");
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    std::string state;
    std::string problem;
  } cases[] = {
      {{"--mqtt-user", "captain", "--mqtt-password-file", "right"}, {}, "online", ""},
      {{"--mqtt-user", "captain"}, {"PANEL_MQTT_PASSWORD=s3cret word"}, "online", ""},
      {{"--mqtt-user", "captain", "--mqtt-password-file", "wrong"},
       {},
       "connecting",
       "the broker refused: Not authorized"},
      {{}, {}, "connecting", "the broker refused: Not authorized"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"run", "show.panel", "--json", "--shared-block",
                                          broker.Address()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::vector<std::string> environment = PanelhostEnvironment();
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    const ProcessResult run = FinishProcess(
        network.Start(1, Panelhost(arguments), folder.Path(), "host", environment), 60);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json mirror = Json::parse(run.out)["blockMirror"];
    EXPECT_EQ(mirror["state"], c.state) << mirror;
    if (!c.problem.empty()) {
      EXPECT_EQ(mirror["problem"], c.problem) << mirror;
    }
  }
}

TEST(MirroredBlock, BadMirrorOptionsAreRefusedBeforeAnythingRuns) {
  TempFolder folder;
  folder.Write("show.panel", "load Vexo_EADI\npass\n");
  struct Case {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--shared-block", "mqtt://10.0.0.1"}, "no NAME after the broker"},
      {{"--shared-block", "mqtt://10.0.0.1:99999/cockpit"}, "the port must be a number"},
      {{"--shared-block", "mqtt://10.0.0.1/cock/pit"}, "NAME takes letters, digits"},
      {{"--shared-block", "mqtt:///cockpit"}, "no broker host"},
      {{"--mqtt-user", "captain"}, "need --shared-block mqtt://HOST[:PORT]/NAME"},
      {{"--shared-block", "mqtt://10.0.0.1/cockpit", "--mqtt-password-file", "none"},
       "--mqtt-password-file none: cannot be read"},
      {{"--shared-block", "mqtt://10.0.0.1/cockpit", "--mqtt-ca", "none.pem"},
       "--mqtt-ca none.pem: no such file"},
      // A password is never taken on the command line, where every user of the machine sees it.
      {{"--shared-block", "mqtt://10.0.0.1/cockpit", "--mqtt-password", "x"}, "--mqtt-password"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = Panelhost({"run", "show.panel"});
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const ProcessResult run =
        FinishProcess(StartProcess(argv, folder.Path(), PanelhostEnvironment()), 30);
    EXPECT_EQ(run.exitCode, 2) << c.message << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace panel::test
