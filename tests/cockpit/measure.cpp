// SPDX-License-Identifier: MIT
// Measurements of the cockpit on several machines, printed rather than checked (run by hand:
// build/native/tests/cockpit/cockpit_measure): a switch's word from one host to the other's
// block, without and with 20 ms ± 10 ms on both links; the time to agree again after a 5-second
// cut; records a second delivered to each of four hosts from one multicast sender.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "tests/cockpit/cockpit_support.h"
#include "tests/cockpit/mirror_support.h"
#include "tests/cockpit/network.h"
#include "tests/support/temp_folder.h"

namespace panel::test {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The conversion to a double keeps fractions of a millisecond, which a whole-number duration would
// cut off.
double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the samples by value, since sorting them here must not reorder the caller's. Needs at
// least one sample: both the index limit and back() count on it.
void Report(const char* what, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) {
    // Picks a measured sample rather than interpolating: the index is q times the count, rounded
    // down and held to the last element. With 5 samples the median is index 2 (2.5 rounded down)
    // and p99 is index 4, the same sample as the maximum.
    return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))];
  };
  std::printf("%-44s n=%zu median %.1f ms, p99 %.1f ms, max %.1f ms\n", what, samples.size(),
              at(0.5), at(0.99), samples.back());
}

// The parameter is the delay in milliseconds put on each display host's link; 0 leaves the links
// as they are.
class SwitchLatency : public testing::TestWithParam<int> {};

TEST_P(SwitchLatency, FromOneHostsBlockToTheOthers) {
  if (const auto why = NamespacesUnavailable()) GTEST_SKIP() << *why;
  TestNetwork network(3);
  std::string problem;
  // Set before the broker and the hosts start, so their connections are made over the delayed
  // links too. The variation is half the delay, 10 ms for 20, and the broker's own machine 0 gets
  // none.
  if (GetParam() > 0) {
    for (int machine : {1, 2})
      ASSERT_TRUE(network.Delay(machine, GetParam(), GetParam() / 2, problem)) << problem;
  }
  TempFolder folder;
  Broker broker(network, 0, folder.Path());
  const std::vector<std::string> mirrored = {"Vexo_EADI", "--shared-block", broker.Address()};
  DisplayHost a(network, 1, folder.Path(), "a", mirrored);
  DisplayHost b(network, 2, folder.Path(), "b", mirrored);
  std::vector<double> samples;
  for (int i = 1; i <= 200; ++i) {
    // Alternates 1, 0, 1, 0, so from the second round on B still holds the other value and the
    // wait can end only when the new one arrives. Sending the same value twice would measure
    // nothing.
    const uint32_t value = static_cast<uint32_t>(i % 2);
    const auto start = Clock::now();
    ASSERT_EQ(a.Ask("block altitudeReadoutSelect " + std::to_string(value)), "ok");
    ASSERT_TRUE(
        b.WaitState([&](const Json& s) { return s["block"]["altitudeReadoutSelect"] == value; }));
    // The sample covers A's answer to the command and the state queries to B as well as the links,
    // so it is an upper bound on the word's own travel time.
    samples.push_back(Milliseconds(Clock::now() - start));
  }
  // The text for a delayed run is fixed and fits the value 20 given below; another delay needs
  // another text.
  Report(GetParam() ? "word A -> B, links 20 ms +- 10 ms" : "word A -> B, no delay", samples);
}

INSTANTIATE_TEST_SUITE_P(Measure, SwitchLatency, testing::Values(0, 20));

TEST(Measure, TimeToAgreeAfterAFiveSecondCut) {
  if (const auto why = NamespacesUnavailable()) GTEST_SKIP() << *why;
  TestNetwork network(3);
  TempFolder folder;
  Broker broker(network, 0, folder.Path());
  const std::vector<std::string> mirrored = {"Vexo_EADI", "--shared-block", broker.Address()};
  DisplayHost a(network, 1, folder.Path(), "a", mirrored);
  DisplayHost b(network, 2, folder.Path(), "b", mirrored);
  std::vector<double> samples, offline;
  // Each side changes a different word while they are apart, so neither write competes with the
  // other and both must cross once the link is back. The readout value runs from 11 to 15 and
  // never repeats, so the agreement of an earlier round cannot pass for this one.
  for (int round = 1; round <= 5; ++round) {
    network.Cut(1);
    const auto cut = Clock::now();
    ASSERT_EQ(b.Ask("block fdOn " + std::to_string(round % 2)), "ok");
    ASSERT_EQ(a.Ask("block altitudeReadoutSelect " + std::to_string(round + 10)), "ok");
    ASSERT_TRUE(a.WaitState([](const Json& s) { return s["blockMirror"]["state"] == "offline"; }));
    offline.push_back(Milliseconds(Clock::now() - cut));
    // Counted from the cut, not from the moment A noticed it, so the time to notice is part of the
    // five seconds. If noticing took longer, this returns at once and the cut lasts that much
    // longer.
    std::this_thread::sleep_until(cut + std::chrono::seconds(5));
    network.Heal(1);
    const auto healed = Clock::now();
    const auto agreed = [&](const Json& s) {
      return s["blockMirror"]["state"] == "online" && s["block"]["fdOn"] == round % 2 &&
             s["block"]["altitudeReadoutSelect"] == round + 10;
    };
    // The hosts are waited for in turn, but one sample is taken after both, so it reflects
    // whichever agreed last.
    ASSERT_TRUE(a.WaitState(agreed));
    ASSERT_TRUE(b.WaitState(agreed));
    samples.push_back(Milliseconds(Clock::now() - healed));
  }
  Report("cut noticed (offline) after the cut", offline);
  Report("both agree again after the link is back", samples);
}

class MulticastRate : public testing::TestWithParam<int> {};

TEST_P(MulticastRate, RecordsASecondAtEachOfFourHosts) {
  if (const auto why = NamespacesUnavailable()) GTEST_SKIP() << *why;
  // A rate of 18 gives 180 records and a rate of 60 gives 600; the recorders get ten seconds
  // beyond the sending time.
  const int rate = GetParam(), seconds = 10, records = rate * seconds;
  TestNetwork network(5);
  TempFolder folder;
  std::vector<StartedProcess> recorders;
  for (int machine = 1; machine <= 4; ++machine)
    recorders.push_back(network.Start(
        machine,
        Panelhost({"record", "--feed", "udp://239.255.50.1:5500",
                   "host.rec" + std::to_string(machine), "--records", std::to_string(records),
                   "--seconds", std::to_string(seconds + 10)}),
        folder.Path(), "recorder" + std::to_string(machine), PanelhostEnvironment()));
  // Multicast keeps nothing for late joiners, so the sender starts only after each recorder has
  // reported that it is recording.
  for (const StartedProcess& recorder : recorders)
    ASSERT_TRUE(WaitFor(
        [&] { return ReadText(recorder.err).find("recording udp://") != std::string::npos; }));
  const auto start = Clock::now();
  const ProcessResult sent = network.Run(
      0,
      {kFeedSender.string(), "239.255.50.1", "5500", network.Address(0), std::to_string(rate),
       std::to_string(records), (kFixtures / "ils-approach.rec").string()},
      folder.Path(), "sender", 60);
  // In seconds, over the sender's whole run including its start, so the printed rates lie slightly
  // below the pace of sending.
  const double took = Milliseconds(Clock::now() - start) / 1000;
  ASSERT_EQ(sent.exitCode, 0) << sent.err;
  for (size_t i = 0; i < recorders.size(); ++i) {
    FinishProcess(recorders[i], 30);
    const std::string text = ReadText(folder.Path() / ("host.rec" + std::to_string(i + 1)));
    // Counts line ends as records, after the recorder has finished with its file. Lost records
    // show as a count below the number sent and do not fail the run.
    const long got = std::count(text.begin(), text.end(), '\n');
    std::printf("multicast %2d/s: host %zu got %ld of %d records, %.1f a second\n", rate, i + 1,
                got, records, got / took);
  }
}

INSTANTIATE_TEST_SUITE_P(Measure, MulticastRate, testing::Values(18, 60));

}  // namespace
}  // namespace panel::test
