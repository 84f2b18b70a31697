// SPDX-License-Identifier: MIT
// Loading modules into the host: the service calls of install and kill, the records the host
// fills, and modules that are not gauges.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/core/error.h"
#include "test_support.h"

namespace panel {
namespace {

using test::kThrottles;
using test::TestOptions;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Loads, runs and removes gauges on an in-process Panel, then checks the service calls it recorded
// and the fields it filled in the module's elements. Calls turns the record into lines of text, so
// that a test can match a whole sequence in order; the tests that use it build their Panel with
// recording on. The module tests go through Open, name lookup and the element tree, and read
// refusals from the message of a thrown Error.
std::vector<std::string> Calls(const Panel& panel) {
  std::vector<std::string> calls;
  for (const ServiceCall& call : panel.ServiceCalls()) calls.push_back(call.Describe());
  return calls;
}

// Each stage is matched against its full list of calls, so an extra call fails as surely as a
// missing one. Removal unregisters the mouse areas before it kills the elements.
TEST(GaugeLifecycle, InstallAndKillCallTheServicesInOrder) {
  Panel panel(TestOptions(/*recordServiceCalls=*/true));
  Gauge& gauge = panel.Load(kThrottles);
  // Read from the loaded library because the expected InstallElements line has to carry the same
  // token.
  const std::string token = Hex(gauge.Library().ResourceToken());
  EXPECT_THAT(Calls(panel), ElementsAre("InstallElements QM_tharsis.throttles " + token,
                                        "InstallMouseAreas QM_tharsis.throttles 184x160",
                                        "RegisterMouseAreas QM_tharsis.throttles",
                                        "InitializeElements QM_tharsis.throttles"));

  // The record accumulates, so without clearing it the install calls would still head the list for
  // this pass.
  panel.ClearServiceCalls();
  panel.Pass();
  EXPECT_THAT(Calls(panel), ElementsAre("UpdateElements QM_tharsis.throttles",
                                        "GenerateElements QM_tharsis.throttles 0",
                                        "DrawElements QM_tharsis.throttles"));

  panel.ClearServiceCalls();
  panel.Remove(gauge);
  EXPECT_THAT(Calls(panel), ElementsAre("UnregisterMouseAreas QM_tharsis.throttles",
                                        "KillElements QM_tharsis.throttles"));
}

TEST(GaugeLifecycle, InstallFillsTheHostFieldsAndKillHandsThemBack) {
  Panel panel(TestOptions());
  Gauge& gauge = panel.Load(test::kProbeGauge.string());
  const ElementTree& tree = gauge.Library().Tree();
  // root and tree are read again after Remove, so removing a gauge must leave the module's
  // elements in memory.
  auto* root = reinterpret_cast<StaticImageElement*>(gauge.Root());
  ASSERT_NE(root->image, nullptr);
  EXPECT_EQ(root->image->width, 20);
  EXPECT_EQ(root->image->height, 10);
  EXPECT_EQ(gauge.Size().width, 20);

  // Text buffers hold maximum characters + 1, zero-filled before any callback ran.
  for (const char* name : {"Readout", "Echo", "FlagWord"}) {
    const TreeEntry& entry = tree.Resolve(name);
    auto* text = reinterpret_cast<TextElement*>(entry.element);
    ASSERT_NE(text->buffer, nullptr) << name;
    const std::vector<char>& buffer = gauge.State(entry).textBuffer;
    EXPECT_EQ(buffer.size(), static_cast<size_t>(text->maxChars) + 1) << name;
    // A count of zero bytes equal to the buffer's size means that no byte holds anything else.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '\0'), text->maxChars + 1) << name;
    EXPECT_EQ(entry.element->hostState, &gauge.State(entry)) << name;
  }

  panel.Remove(gauge);
  EXPECT_EQ(root->image, nullptr);
  for (const TreeEntry& entry : tree.Entries()) EXPECT_EQ(entry.element->hostState, nullptr);
  EXPECT_EQ(reinterpret_cast<TextElement*>(tree.Resolve("Echo").element)->buffer, nullptr);
  EXPECT_EQ(panel.FindGauge("ProbeGauge"), nullptr);
}

TEST(GaugeLifecycle, StandaloneRecordsAreRegisteredAtInitialize) {
  Panel panel(TestOptions(true));
  panel.Load(test::kProbeGauge.string());
  EXPECT_EQ(panel.RegisteredVariables(), 2u);
  std::vector<std::string> calls = Calls(panel);
  // Registered after InitializeElements, which the frame calls first.
  auto initialize = std::find(calls.begin(), calls.end(), "InitializeElements ProbeGauge");
  // Stops the test here if the call is absent, since initialize + 1 would then step past the end.
  ASSERT_NE(initialize, calls.end());
  EXPECT_THAT(std::vector<std::string>(initialize + 1, calls.end()),
              ElementsAre("RegisterVariable id 103", "RegisterVariable id 46"));
}

TEST(ModuleLoading, RefusesWhatIsNotAGaugeModuleWithTheFileNamed) {
  test::TempFolder folder;
  const std::filesystem::path notALibrary = folder.Write("Broken.gau", "not a shared object\n");
  struct Case {
    std::string module;
    std::string message;
  } cases[] = {
      {test::kNotAGauge.string(),
       test::kNotAGauge.string() + ": not a gauge module: it exports no Linkage record"},
      {notALibrary.string(), notALibrary.string() + ": cannot open as a library"},
      {(folder.Path() / "Missing.gau").string(),
       "no module file " + (folder.Path() / "Missing.gau").string()},
      {"NoSuchGauge", "no gauge module NoSuchGauge.gau in " + test::kGaugeDir.string()},
  };
  for (const Case& c : cases) {
    // A new Panel for each case keeps one refusal from affecting the next.
    Panel panel(TestOptions());
    try {
      panel.Open(c.module);
      ADD_FAILURE() << c.module << " opened";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message));
      EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << "one line";
    }
  }
}

TEST(ModuleLoading, GaugeNamesAreSearchedAlongTheGaugePath) {
  const char* saved = std::getenv("PANEL_GAUGE_PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned. Afterwards saved only
  // tells a variable that was unset from one that was set.
  const std::string restore = saved ? saved : "";
  // The doubled colon leaves an empty entry in the middle, which the search path is expected to
  // drop.
  setenv("PANEL_GAUGE_PATH", ("/nonexistent::" + test::kGaugeDir.string()).c_str(), 1);
  const std::vector<std::filesystem::path> path = GaugeSearchPath();
  if (saved)
    setenv("PANEL_GAUGE_PATH", restore.c_str(), 1);
  else
    unsetenv("PANEL_GAUGE_PATH");
  // Asserted only after the environment is restored, because a failed ASSERT returns at once.
  ASSERT_THAT(path, ElementsAre("/nonexistent", test::kGaugeDir));
  EXPECT_EQ(FindModule(kThrottles, path), test::kGaugeDir / "QM_tharsis.throttles.gau");
}

TEST(ModuleLoading, OpeningTheSameModuleTwiceGivesTheOneLibrary) {
  Panel panel(TestOptions());
  ModuleLibrary& first = panel.Open(kThrottles);
  // A bare name and a full path to the same file must lead to one library, and placing it twice to
  // one gauge.
  ModuleLibrary& second = panel.Open((test::kGaugeDir / "QM_tharsis.throttles.gau").string());
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(&panel.Place(first), &panel.Place(second));
}

TEST(ModuleLoading, TheNameMapNamesElementsAndAreas) {
  Panel panel(TestOptions());
  ModuleLibrary& library = panel.Open(kThrottles);
  const ElementTree& tree = library.Tree();
  ASSERT_EQ(tree.Entries().size(), 5u);
  // Lever1 is number 2 and Lever3 number 4; with five entries, #6 is one past the last and throws.
  EXPECT_EQ(tree.Resolve("Lever3").number, 4);
  EXPECT_EQ(tree.Resolve("#2").name, "Lever1");
  EXPECT_EQ(tree.Resolve("@141,100").name, "Lever4");
  EXPECT_EQ(library.ResolveArea("Lever4Column").box.x, 139);
  EXPECT_THROW(tree.Resolve("#6"), Error);
  EXPECT_THROW(tree.Resolve("@1,1"), Error);
}

}  // namespace
}  // namespace panel

namespace panel {
namespace {

TEST(ModuleLoading, AGaugeStandsOnOnePanelAtATime) {
  Panel first(test::TestOptions());
  first.Load(test::kThrottles);
  // first stays alive through this test, so its gauge is still placed when second tries to load
  // it.
  Panel second(test::TestOptions());
  try {
    second.Load(test::kThrottles);
    ADD_FAILURE() << "placed twice";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("is already placed on another panel"));
  }
  first.Pass();  // the first panel's gauge is untouched
  EXPECT_NE(first.FindGauge(test::kThrottles), nullptr);
}

}  // namespace
}  // namespace panel
