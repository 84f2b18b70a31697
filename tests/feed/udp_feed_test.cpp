// SPDX-License-Identifier: MIT
// The recorded flights streamed over loopback UDP into the built gauges: the picture turns and
// points the way the aircraft flew, stale data holds, bad records are refused whole, and a drag
// of a lever goes back to FlightGear's input.
#include <gtest/gtest.h>

#include <thread>

#include "feed_support.h"
#include "host/core/gauge.h"
#include "host/core/state_json.h"
#include "host/feed/feed.h"

namespace panel::feed {
namespace {

using namespace panel::test;

constexpr const char* kEadi = "Vexo_EADI";
constexpr const char* kThrottles = "QM_tharsis.throttles";

struct LivePanel {
  explicit LivePanel(const std::filesystem::path& protocol, const std::string& input = "")
      : panel(TestOptions()),
        feed({"udp://127.0.0.1:0", protocol, ReplayClock::Real, input, ""}),
        sender(feed.ListeningPort()) {
    panel.Load(kEadi);
    panel.Load(kThrottles);
    feed.Attach(panel, false);
  }
  // Sends the lines and passes until the feed has taken `total` records. A pass after every few
  // datagrams, as FlightGear's 18 a second would be met, keeps the socket's queue short.
  bool SendAndTake(const std::vector<std::string>& lines, uint64_t total) {
    for (size_t i = 0; i < lines.size(); ++i) {
      sender.Send(lines[i] + "\n");
      if (i % 20 == 19) panel.Pass();
    }
    return PassUntil(panel,
                     [&] { return feed.Status().records + feed.Status().rejected >= total; });
  }
  nlohmann::ordered_json Element(const char* name) {
    return PanelState(panel)["gauges"][kEadi]["elements"][name];
  }

  Panel panel;
  Feed feed;
  LoopbackSender sender;
};

std::vector<std::string> Lines(const std::vector<FixtureRecord>& records, size_t count,
                               const std::string& appended = "") {
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) lines.push_back(records[i].text + appended);
  return lines;
}

// The first row from the top, in a column of the sphere, where the ground shows.
int GroundRow(const Framebuffer& picture, int x) {
  for (int y = 75; y < 310; ++y)
    if ((picture.At(x, y) & 0xFFFFFF) == kGround) return y;
  return -1;
}

TEST(UdpFeed, TheTurnsRightBankTurnsTheHorizonCounterClockwiseAndThePointerLeftOfTheTop) {
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  size_t steepest = 0;
  for (size_t i = 0; i < turn.size(); ++i)
    if (turn[i][FixtureRecord::Roll] > turn[steepest][FixtureRecord::Roll]) steepest = i;
  ASSERT_GT(turn[steepest][FixtureRecord::Roll], 10.0);  // FlightGear: positive is right

  LivePanel live(kFixtureProtocol);
  ASSERT_TRUE(live.SendAndTake(Lines(turn, steepest + 1), steepest + 1));
  live.panel.Pass();
  const double roll = turn[steepest][FixtureRecord::Roll];
  EXPECT_NEAR(live.panel.Variables().Value(80), -roll, 1e-9);
  EXPECT_NEAR(live.Element("BankPointer")["angle"].get<double>(), -roll - 90, 1e-9);

  const Framebuffer picture = live.panel.Picture(*live.panel.FindGauge(kEadi));
  const int left = GroundRow(picture, 216 - 100);
  const int right = GroundRow(picture, 216 + 100);
  ASSERT_GT(left, 0);
  ASSERT_GT(right, 0);
  // Turned counter-clockwise by the bank: the horizon's right end stands higher.
  EXPECT_NEAR(left - right, 200 * std::tan(roll * M_PI / 180), 4.0);

  double x = 0, y = 0;
  ASSERT_TRUE(Centroid(picture, kBankPointerRed, 90, 60, 340, 120, x, y));
  EXPECT_LT(x, 216 - 10) << "the bank pointer stands right of the top";
  EXPECT_LT(y, 100);
}

TEST(UdpFeed, TheApproachsFlyUpNeedlePutsTheGlideSlopePointerAboveTheCentre) {
  const std::vector<FixtureRecord> approach = ReadFixture(kApproach);
  // Below the slope and inside the pointer's capture: FlightGear's needle +0.5 to +1.
  size_t below = 0;
  for (size_t i = 0; i < approach.size() && !below; ++i)
    if (approach[i][FixtureRecord::Ias] > 50 && approach[i][FixtureRecord::GsDeflection] < 1.0 &&
        approach[i][FixtureRecord::GsDeflection] > 0.5)
      below = i;
  ASSERT_GT(below, 0u);

  LivePanel live(kFixtures / "protocol-with-nav-flags.xml");
  ASSERT_TRUE(live.SendAndTake(Lines(approach, below + 1, ",1,1,1"), below + 1));
  live.panel.Pass();
  const double gs = approach[below][FixtureRecord::GsDeflection];
  EXPECT_NEAR(live.panel.Variables().Value(41), -gs * 127 / 3.5, 1e-9);
  EXPECT_EQ(live.panel.Variables().Value(46), 0x40);
  const nlohmann::ordered_json pointer = live.Element("GlideSlopePointer");
  EXPECT_FALSE(pointer["hidden"].get<bool>());
  EXPECT_LT(pointer["y"].get<double>(), -10);

  double x = 0, y = 0;
  const Framebuffer picture = live.panel.Picture(*live.panel.FindGauge(kEadi));
  ASSERT_TRUE(Centroid(picture, kGlideSlopeGreen, 343, 80, 390, 290, x, y));
  EXPECT_LT(y, 182 - 10) << "the pointer's centre sits on the middle dot at row 182 when centred";
}

TEST(UdpFeed, NoRecordForASecondIsStaleAndTheValuesHold) {
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  LivePanel live(kFixtureProtocol);
  EXPECT_EQ(live.feed.Status().state, "waiting");
  EXPECT_TRUE(live.feed.Status().stale);
  ASSERT_TRUE(live.SendAndTake(Lines(turn, 300), 300));
  FeedStatus status = live.feed.Status();
  EXPECT_EQ(status.state, "live");
  EXPECT_FALSE(status.stale);
  const double bank = live.panel.Variables().Value(80);

  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  live.panel.Pass();
  status = live.feed.Status();
  // A loaded machine may hold this thread past the second: then only the stale side is seen.
  ASSERT_TRUE(status.age.has_value());
  if (*status.age < kStaleSeconds) {
    EXPECT_FALSE(status.stale) << *status.age << " s without a record is not yet stale";
  }
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!status.stale && std::chrono::steady_clock::now() < guard) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    live.panel.Pass();
    status = live.feed.Status();
  }
  EXPECT_TRUE(status.stale);
  EXPECT_EQ(status.state, "stale");
  EXPECT_GT(*status.age, kStaleSeconds);
  EXPECT_EQ(live.panel.Variables().Value(80), bank);
  const nlohmann::ordered_json json = StatusJson(status);
  EXPECT_EQ(json["stale"], true);
  EXPECT_EQ(json["records"], 300);

  ASSERT_TRUE(live.SendAndTake({turn[300].text}, 301));
  EXPECT_FALSE(live.feed.Status().stale);
}

TEST(UdpFeed, ARecordThatDoesNotParseIsCountedAndNeverAppliedHalf) {
  LivePanel live(kFixtureProtocol);
  const std::string good =
      "1.0,2.0,90.0,100.00,1600.00,1500.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.0";
  // Its first fields would move the sphere, its fifth is broken.
  const std::string bad =
      "9.0,9.0,180.0,10x.00,1600.00,1500.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.0";
  ASSERT_TRUE(live.SendAndTake({good, bad}, 2));
  EXPECT_EQ(live.panel.Variables().Value(78), 1.0);
  EXPECT_EQ(live.panel.Variables().Value(81), 90.0);
  FeedStatus status = live.feed.Status();
  EXPECT_EQ(status.records, 1u);
  EXPECT_EQ(status.rejected, 1u);
  EXPECT_NE(status.lastProblem.find("record 2: field 4 (ias_kt) \"10x.00\""), std::string::npos)
      << status.lastProblem;

  // Two records in one datagram are both taken, the newer applied.
  live.sender.Send(good + "\n" + "3.0" + good.substr(3) + "\n");
  ASSERT_TRUE(PassUntil(live.panel, [&] { return live.feed.Status().records == 3; }));
  EXPECT_EQ(live.panel.Variables().Value(78), 3.0);
}

TEST(UdpFeed, ADraggedLeverGoesToFlightGearsInputAndHoldsUntilTheStreamShowsIt) {
  UdpReceiver flightGearInput({0x7F000001, 0});
  LivePanel live(kOurProtocol, flightGearInput.Address().Describe());
  const GenericProtocol protocol = LoadProtocol(kOurProtocol);
  // A record of our protocol with all four throttles at `t` and engine 2's at `t2`.
  auto record = [&](const char* t, const char* t2) {
    std::string line;
    for (const Chunk& chunk : protocol.output.chunks) {
      if (!line.empty()) line += ",";
      if (chunk.node.find("engine[1]/throttle") != std::string::npos)
        line += t2;
      else if (chunk.node.find("/throttle") != std::string::npos)
        line += t;
      else if (chunk.type != ChunkType::String)
        line += "0";
    }
    return line;
  };
  ASSERT_TRUE(live.SendAndTake({record("0.2500", "0.2500")}, 1));
  live.panel.Pass();
  EXPECT_NEAR(live.panel.Variables().Value(163), 0.25 * 16383, 1e-9);

  Gauge& quadrant = *live.panel.FindGauge(kThrottles);
  MouseArea* column2 = quadrant.HitArea({70, 80}, LeftDrag);
  ASSERT_NE(column2, nullptr);
  live.panel.DragTo(quadrant, *column2, {70, 80});  // 6143
  live.panel.Pass();
  ASSERT_TRUE(flightGearInput.Wait(2.0));
  std::vector<Datagram> sent;
  flightGearInput.Drain(sent);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, "0.2500,0.3750,0.2500,0.2500\n");
  EXPECT_EQ(live.feed.Status().throttlesSent, 1u);

  // FlightGear has not taken it yet: the lever stays where it was dragged.
  ASSERT_TRUE(live.SendAndTake({record("0.2500", "0.2500")}, 2));
  EXPECT_EQ(live.panel.Variables().Value(163), 6143);
  // Now the stream shows it back, and FlightGear's value rules again.
  ASSERT_TRUE(live.SendAndTake({record("0.2500", "0.3750")}, 3));
  EXPECT_NEAR(live.panel.Variables().Value(163), 0.375 * 16383, 1e-9);

  // Into the reverse range: FlightGear's throttle closes at 0.
  live.panel.DragTo(quadrant, *column2, {70, 158});  // -3841
  live.panel.Pass();
  ASSERT_TRUE(flightGearInput.Wait(2.0));
  sent.clear();
  flightGearInput.Drain(sent);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, "0.2500,0.0000,0.2500,0.2500\n");
  EXPECT_EQ(live.panel.Variables().Value(163), -3841);
  ASSERT_TRUE(live.SendAndTake({record("0.2500", "0.0000")}, 4));
  EXPECT_EQ(live.panel.Variables().Value(163), 0);
}

}  // namespace
}  // namespace panel::feed
