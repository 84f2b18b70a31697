// SPDX-License-Identifier: MIT
// The attitude sphere, bank pointer, speed-deviation pointer, deviation scales and turn pointer.
#include <string>

#include "tests/eadi/hosted_fixture.h"

namespace eadi_test {
namespace {

// Each test sets host variables, runs a pass and reads the result in one or both of two places:
// DrawnOf gives what was drawn, while the element's own record shows what the callback wrote back.
// The two can differ, so a limit may hold for the drawing only.
class PointersTest : public HostedEadiTest {};

TEST_F(PointersTest, SpherePitchBankAndTurnAreLimitedForDisplay) {
  // The member pointer `axis` names the field of Drawn that a row checks, so one table covers
  // positions and angles. The sphere's pitch stops at ±40 and the turn pointer at ±170, while the
  // slip ball and glide slope pass through unlimited. The bank pointer is turned by a quarter: a
  // bank of -45 gives -45 - 90 = -135.
  const struct {
    uint32_t variable;
    double value;
    const char* element;
    double Drawn::*axis;
    double drawn;
  } cases[] = {
      {78, 40, "AttitudeSphere", &Drawn::y, 40},
      {78, 55, "AttitudeSphere", &Drawn::y, 40},
      {78, -40.5, "AttitudeSphere", &Drawn::y, -40},
      {78, -12.5, "AttitudeSphere", &Drawn::y, -12.5},
      {80, 30, "AttitudeSphere", &Drawn::rotation, 30},
      {80, 0, "BankPointer", &Drawn::angle, -90},
      {80, 30, "BankPointer", &Drawn::angle, -60},
      {80, -45, "BankPointer", &Drawn::angle, -135},
      {70, 200, "TurnPointer", &Drawn::x, 170},
      {70, -170, "TurnPointer", &Drawn::x, -170},
      {70, -170.5, "TurnPointer", &Drawn::x, -170},
      {70, 12, "TurnPointer", &Drawn::x, 12},
      {69, 1000, "SlipBall", &Drawn::x, 1000},
      {41, -500, "GlideSlopePointer", &Drawn::y, -500},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.element) + " from variable " + std::to_string(row.variable) +
                 " = " + std::to_string(row.value));
    // Clearing first keeps a row from depending on variables that an earlier row set.
    Panel().ClearVariables();
    Panel().Set(row.variable, row.value);
    Panel().Pass();
    EXPECT_EQ(Panel().DrawnOf(row.element).*row.axis, row.drawn);
  }
}

TEST_F(PointersTest, BankPointerRecordHoldsTheAngleAndSphereRecordKeepsThePitch) {
  Panel().Set(80, 30);
  Panel().Set(78, 55);
  Panel().Pass();
  // Element hands out the general element type, so the cast must name the kind the element really
  // has: a needle for the bank pointer, a sprite for the sphere.
  const auto& pointer = *reinterpret_cast<const NeedleElement*>(Panel().Element("BankPointer"));
  const auto& sphere = *reinterpret_cast<const SpriteElement*>(Panel().Element("AttitudeSphere"));
  // The needle's record receives the converted angle, 30 - 90 = -60. The sphere's record keeps the
  // raw 55 although 40 is drawn, so its limit is not written back.
  EXPECT_EQ(VariableNumber(pointer.source), -60);
  EXPECT_EQ(VariableNumber(sphere.y.source), 55);
}

TEST_F(PointersTest, SpeedDeviationIsSelectedMinusIndicatedWithin15Knots) {
  const struct {
    double selected;
    double indicated;
    double drawn;
  } cases[] = {{250, 240, 10}, {250, 200, 15}, {250, 280, -15}, {250, 265, -15},
               {250, 235, 15}, {0, 100, -15},  {0, 10, -10},    {250, 250.5, -0.5}};
  const auto& pointer =
      *reinterpret_cast<const SliderElement*>(Panel().Element("SpeedDeviationPointer"));
  // No clearing is needed between rows, since each one sets both inputs.
  for (const auto& row : cases) {
    SCOPED_TRACE(std::to_string(row.selected) + " selected, " + std::to_string(row.indicated));
    Panel().Set(116, row.selected);
    Panel().Set(61, row.indicated);
    Panel().Pass();
    EXPECT_EQ(Panel().DrawnOf("SpeedDeviationPointer").y, row.drawn);
    // Unlike the sphere's pitch, the limited difference is also stored in the pointer's own
    // record.
    EXPECT_EQ(VariableNumber(pointer.ySource), row.drawn);
    EXPECT_EQ(Panel().DrawnOf("SpeedDeviationPointer").x, row.selected) << "x follows 116 as is";
  }
}

TEST_F(PointersTest, DeviationScalesFollowTheNavigationFlagAndGlideSlopeWindow) {
  EXPECT_FALSE(Panel().Hidden("GlideSlopePointer")) << "shown until the first evaluation";
  EXPECT_EQ(Panel().Element("GlideSlopePointer")->flags & Hidden, 0u) << "placed shown";
  // The steps build on each other and their order matters. With bit 0x40 set, a slope strictly
  // between -40 and 40 switches the glide-slope dots and pointer on, and they then stay on outside
  // that window until the bit clears. That is why -300 leaves them on, while -40 right after the
  // flag returns leaves them off. The rows with 0x08 and 0x48 show that only the one bit is
  // tested, not the whole value.
  const struct {
    const char* name;
    int32_t flags;
    double glideSlope;
    double localizerState;
    double glideSlopeState;
    bool pointerHidden;
  } steps[] = {
      {"flag set, slope outside the window: as at start", 0x40, 50, 0, 0, false},
      {"slope inside the window: dots and pointer on", 0x40, 39.9, 0, 1, false},
      {"exactly 40: stays on", 0x40, 40, 0, 1, false},
      {"far outside: stays on while the flag is set", 0x40, -300, 0, 1, false},
      {"flag clear: everything off", 0x08, 0, 1, 0, true},
      {"flag back, slope at -40: glide-slope indications stay off", 0x40, -40, 0, 0, true},
      {"slope at -39.9: on again", 0x48, -39.9, 0, 1, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    Panel().SetFlags(46, step.flags);
    Panel().Set(41, step.glideSlope);
    Panel().Pass();
    EXPECT_EQ(Panel().DrawnOf("LocalizerScale").state, step.localizerState);
    EXPECT_EQ(Panel().DrawnOf("GlideSlopeScale").state, step.glideSlopeState);
    EXPECT_EQ(Panel().Hidden("GlideSlopePointer"), step.pointerHidden);
  }
  // Hiding and showing may touch the Hidden bit only. After all the toggling above, the other
  // flags must still be those the element was placed with.
  const uint32_t flags = Panel().Element("GlideSlopePointer")->flags;
  EXPECT_EQ(flags & ~static_cast<uint32_t>(Hidden),
            static_cast<uint32_t>(Transparent | Erase | Bright));
}

}  // namespace
}  // namespace eadi_test
