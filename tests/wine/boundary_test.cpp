// SPDX-License-Identifier: MIT
// Values sitting exactly on a decision's boundary, run on both builds: a Windows build that kept
// wider intermediates than its doubles would take the other side, and its JSON would differ.
#include <ostream>

#include "tests/wine/json_diff.h"
#include "tests/wine/wine_fixture.h"

namespace wine_test {
namespace {

struct Boundary {
  const char* name;
  // Run after both gauges are loaded; its own expect lines say which side the Linux build takes.
  const char* script;
};

std::ostream& operator<<(std::ostream& out, const Boundary& boundary) {
  return out << boundary.name;
}

// 763.83110371460884 m is, in doubles, 2506 ft: less the antenna's 6 ft exactly 2500 ft. Computed
// with more bits the product is 6.7e-14 above 2506.
constexpr Boundary kBoundaries[] = {
    {"RadioAltitudeExactly2500KeepsTheReadout",
     "set 73 700\npass\n"
     "expect Vexo_EADI RadioAltitudeLabel \"RA\"\n"
     "set 73 763.83110371460884\npass\n"
     "expect Vexo_EADI RadioAltitudeLabel \"RA\"\n"
     "expect Vexo_EADI RadioAltitudeText \"2290\"\n"},
    {"RadioAltitudeExactly2500KeepsTheBlanks",
     "set 73 800\npass\n"
     "set 73 763.83110371460884\npass\n"
     "expect Vexo_EADI RadioAltitudeLabel \"  \"\n"
     "expect Vexo_EADI RadioAltitudeText \"    \"\n"},
    {"RadioAltitudeExactly2500ShowsTheAltitudeOnItsSwitch",
     "set 74 2506\nset 73 763.83110371460884\nblock altitudeReadoutSelect 1\npass\n"
     "expect Vexo_EADI SpeedAltitudeReadout \" 2506\"\n"},
    // 180.3 - 0.3 is 180 in doubles and 1.1e-14 more with more bits: no wrap to -180 here.
    {"HeadingErrorExactly180SteersRight",
     "block fdOn 1\nset 46 0x08\nset 79 0\nset 107 180.3\nset 81 0.3\npass\n"
     "expect Vexo_EADI FdModeText \"HDG\"\n"
     "expect Vexo_EADI FdRollBar x 25\n"},
    {"CourseErrorExactly180",
     "block fdOn 1\nset 46 0x40\nset 40 0\nset 79 0\nset 45 180.4\nset 81 0.4\npass\n"
     "expect Vexo_EADI FdModeText \"NAV\"\n"},
    {"HeadingCaptureOuterWindowEdge",
     "set 103 1\nset 106 1\nset 107 345\nset 81 330.99999999999994\npass\n"
     "expect Vexo_EADI FmaLateralActive \"   \"\n"},
    {"HeadingCaptureInsideOuterWindow",
     "set 103 1\nset 106 1\nset 107 345\nset 81 331\npass\n"
     "expect Vexo_EADI FmaLateralActive \"HDG*\"\n"},
    {"HeadingCaptureInnerWindowEdge",
     "set 103 1\nset 106 1\nset 107 345\nset 81 342.99999999999994\npass\n"
     "expect Vexo_EADI FmaLateralActive \"HDG*\"\n"},
    {"HeadingCaptureInnerWindowEdgeAcrossNorth",
     "set 103 1\nset 106 1\nset 107 2\nset 81 359.99999999999994\npass\n"
     "expect Vexo_EADI FmaLateralActive \"HDG*\"\n"},
    {"HeadingCaptureInnerWindowAcrossNorth",
     "set 103 1\nset 106 1\nset 107 2\nset 81 0.99999999999999989\npass\n"
     "expect Vexo_EADI FmaLateralActive \"HDG\"\n"},
    {"HeadingCaptureWindowEndsAcrossNorth",
     "set 103 1\nset 106 1\nset 107 350\nset 81 5\npass\n"
     "expect Vexo_EADI FmaLateralActive \"   \"\n"},
    {"ThrottleRowsAtTheQuadrantsEnds",
     "drag QM_tharsis.throttles 10 0\ndrag QM_tharsis.throttles 55 159\n"
     "drag QM_tharsis.throttles 105 160\ndrag QM_tharsis.throttles 160 -1\npass\n"},
    {"ThrottleLeversAtTheirStops",
     "set 128 16384\nset 163 -4096\nset 198 8192.5\nset 233 -0.5\npass\n"},
};

class BoundaryTest : public WineTest, public testing::WithParamInterface<Boundary> {};

TEST_P(BoundaryTest, BothBuildsTakeTheSameSide) {
  const std::filesystem::path script =
      WriteScript("boundary.panel",
                  std::string("load Vexo_EADI\nload QM_tharsis.throttles\n") + GetParam().script);
  const nlohmann::ordered_json linux = LinuxState(script);
  const nlohmann::ordered_json windows = WindowsState(script);
  ASSERT_FALSE(windows.empty());
  // The click's plays and rewinds follow each system's mixer, not the arithmetic.
  nlohmann::ordered_json here = linux, there = windows;
  here.erase("sound");
  there.erase("sound");
  std::string differences;
  for (const std::string& line : JsonDifferences(here, there)) differences += "  " + line + "\n";
  EXPECT_EQ(differences, "") << "Linux (here) and Windows (there) differ";
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundaryTest, testing::ValuesIn(kBoundaries),
                         [](const testing::TestParamInfo<Boundary>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace wine_test
