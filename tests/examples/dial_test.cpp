// SPDX-License-Identifier: MIT
// The example dial loaded into panelhost: its needle angle and readout for a range of airspeeds,
// the drawn needle where the angle says, the click on the readout, and its own shipped script.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <ostream>
#include <string>

#include "host/core/picture.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace {

using panel::test::FinishProcess;
using panel::test::ProcessResult;
using panel::test::StartProcess;

// The tests compare whole pixels with these three values, so the top byte FF has to match as well
// as the colour.
constexpr uint32_t NeedleColour = 0xFFFF8C00;
constexpr uint32_t ReadoutGround = 0xFF081830;
constexpr uint32_t FaceWindow = 0xFF0C0E10;

// googletest builds a new fixture object for each test, so each test has its own folder. Panelhost
// is started in that folder, which is why a script can name its pictures without a path and the
// test finds them through Folder().
class DialTest : public testing::Test {
 protected:
  // Runs the script text with panelhost in the test's folder, finding the example gauges.
  ProcessResult Run(const std::string& script) {
    const std::filesystem::path file = folder_.Path() / "dial.panel";
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // script is complete before panelhost opens it.
    std::ofstream(file) << script;
    return RunFile(file);
  }
  ProcessResult RunFile(const std::filesystem::path& file) {
    // The gauge path is passed in the environment, as the script names the gauge only by its name.
    // The 120 is the time limit in seconds.
    return FinishProcess(StartProcess({PANELHOST, "run", file.string(), "--json"}, folder_.Path(),
                                      {std::string("PANEL_GAUGE_PATH=") + EXAMPLE_GAUGE_DIR}),
                         120);
  }
  const std::filesystem::path& Folder() const { return folder_.Path(); }

 private:
  panel::test::TempFolder folder_;
};

// Callers assert the exit code first, so that a failed run is reported with its error output
// instead of a JSON parse exception from here. A missing gauge or element comes back as null and
// fails the comparison that follows.
nlohmann::json Elements(const ProcessResult& run) {
  return nlohmann::json::parse(run.out)["gauges"]["Example_Dial"]["elements"];
}

// Pixels are stored row by row: in a picture 200 wide, (74, 130) is index 130 * 200 + 74 = 26074.
// The at() call throws beyond the end of the picture, but an x past the width would silently read
// from the next row.
uint32_t PixelAt(const panel::Framebuffer& frame, int x, int y) {
  return frame.pixels.at(static_cast<size_t>(y) * frame.width + x);
}

// A point on the needle's line, `radius` pixels from the pivot at (100, 100), for a needle angle
// in degrees clockwise from straight up.
std::pair<int, int> OnNeedle(double angle, double radius) {
  // Sine goes with x and cosine with y because the angle starts at straight up, and y is
  // subtracted because rows count downwards. At 90 degrees and radius 30 the point is (130, 100);
  // at 0 degrees it is (100, 70).
  const double turn = angle * std::numbers::pi / 180.0;
  return {static_cast<int>(std::floor(100 + radius * std::sin(turn))),
          static_cast<int>(std::floor(100 - radius * std::cos(turn)))};
}

struct AirspeedCase {
  const char* name;
  // Kept as text because it is pasted into the script's set line, which also lets a case pass
  // "nan" or "inf".
  const char* knots;
  double angle;
  const char* readout;
};

// googletest finds this operator by argument lookup and uses it to print the parameter; without
// it, a failure would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const AirspeedCase& c) {
  return out << c.knots << " kt";
}

class DialAirspeedTest : public DialTest, public testing::WithParamInterface<AirspeedCase> {};

TEST_P(DialAirspeedTest, NeedleTurnsClockwiseWithTheAirspeedAndTheReadoutShowsIt) {
  const AirspeedCase& c = GetParam();
  const ProcessResult run =
      Run(std::string("load Example_Dial\nset 61 ") + c.knots + "\npass\npng dial.png\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json elements = Elements(run);
  EXPECT_DOUBLE_EQ(elements["DialNeedle"]["angle"].get<double>(), c.angle);
  EXPECT_EQ(elements["Readout"]["text"], c.readout);

  const panel::Framebuffer frame = panel::ReadPng(Folder() / "dial.png");
  // The pivot and radii used below are pixel positions in a 200 pixel wide picture, so another
  // size makes the remaining checks meaningless.
  ASSERT_EQ(frame.width, 200);
  // Three distances along the line test its direction: a needle at a wrong angle could still cover
  // a single point close to the pivot.
  for (const double radius : {20.0, 30.0, 50.0}) {
    const auto [x, y] = OnNeedle(c.angle, radius);
    EXPECT_EQ(PixelAt(frame, x, y), NeedleColour) << "needle at (" << x << "," << y << ")";
  }
  // Half a turn away, where a needle turning the other way would stand, only the face shows.
  const auto [x, y] = OnNeedle(c.angle + 180.0, 30.0);
  EXPECT_NE(PixelAt(frame, x, y), NeedleColour) << "opposite point (" << x << "," << y << ")";
}

// The needle turns 1.5 degrees a knot, so 60 gives 90 and 220 gives 330, and it is held between 0
// and 330. The readout follows its own limits: 300 is still shown as 300 with the needle at its
// stop, -20 shows 0, infinity shows 999 and NaN shows dashes.
INSTANTIATE_TEST_SUITE_P(Airspeeds, DialAirspeedTest,
                         testing::Values(AirspeedCase{"Zero", "0", 0.0, "  0"},
                                         AirspeedCase{"Sixty", "60", 90.0, " 60"},
                                         AirspeedCase{"Hundred", "100", 150.0, "100"},
                                         AirspeedCase{"TopOfScale", "220", 330.0, "220"},
                                         AirspeedCase{"BeyondTheScale", "300", 330.0, "300"},
                                         AirspeedCase{"Negative", "-20", 0.0, "  0"},
                                         AirspeedCase{"Failed", "nan", 0.0, "---"},
                                         AirspeedCase{"Infinite", "inf", 330.0, "999"}),
                         [](const testing::TestParamInfo<AirspeedCase>& info) {
                           // The name becomes part of the test's name, where googletest accepts no
                           // sign or point, so "-20" could not serve.
                           return info.param.name;
                         });

TEST_F(DialTest, ClickOnTheReadoutHidesItAndTheNextClickShowsItAgain) {
  // The first click names the area and the second gives a point in the gauge, so both ways of
  // aiming must reach the readout. Since the final state has it shown again, the hidden state in
  // between is caught by the script's expect line and by hidden.png.
  const ProcessResult run =
      Run("load Example_Dial\nset 61 80\npass\npng shown.png\n"
          "click Example_Dial ReadoutArea\npass\npng hidden.png\n"
          "expect Example_Dial Readout hidden\n"
          "click Example_Dial 100 138\npass\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Elements(run)["Readout"]["hidden"], false) << "two clicks show it again";
  EXPECT_EQ(PixelAt(panel::ReadPng(Folder() / "shown.png"), 74, 130), ReadoutGround);
  EXPECT_EQ(PixelAt(panel::ReadPng(Folder() / "hidden.png"), 74, 130), FaceWindow);
}

TEST_F(DialTest, ClickOutsideTheReadoutLeavesItShown) {
  // The point shares its x with (100, 138), which does hit the readout, and differs only in
  // height.
  const ProcessResult run = Run("load Example_Dial\npass\nclick Example_Dial 100 40\npass\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Elements(run)["Readout"]["hidden"], false);
}

TEST_F(DialTest, ShippedScriptMeetsEveryExpectation) {
  const ProcessResult run = RunFile(EXAMPLE_DIAL_SCRIPT);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The error output is searched too, so a reported mismatch fails the test even if the exit code
  // were 0.
  EXPECT_EQ(run.err.find("expected"), std::string::npos) << run.err;
}

}  // namespace
