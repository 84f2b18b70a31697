// SPDX-License-Identifier: MIT
// The flight director: the roll bar decides visibility and lateral mode for both command bars.
#include "eadi/callbacks.h"
#include "eadi/eadi_state.h"
#include "eadi/elements.h"
#include "eadi/texts.h"

namespace {

constexpr double RollLimit = 25;
constexpr double PitchLimit = 15;
// The lateral deviation's stop; a heading selection lasts only while the deviation sits there.
constexpr double LateralFullScale = 127;

bool FlightDirectorOn() { return Block().fdOn == 1; }

double HeadingModeCommand() {
  WriteText(FdModeText, "HDG");
  const double headingError =
      Limit(WrapAngleDifference(ReadNumber(SelectedHeading) - HeldNumber(Heading)), RollLimit);
  const double bank = SignedAngle(ReadNumber(DirectorBank));
  return Limit(headingError + bank, RollLimit);
}

double NavigationModeCommand() {
  WriteText(FdModeText, "NAV");
  const double selectedCourse = ReadNumber(SelectedCourse);
  const double deviationTerm = Limit(3 * HeldNumber(LateralDeviation), RollLimit);
  const double bank = SignedAngle(ReadNumber(DirectorBank));
  const double courseTerm = 0.75 * WrapAngleDifference(selectedCourse - HeldNumber(Heading));
  return Limit(3 * bank + deviationTerm + courseTerm, RollLimit);
}

double GlideSlopeCommand() {
  const double glideSlopeTerm = Limit(ReadNumber(GlideSlopeDeviation) / -9, PitchLimit);
  return Limit(glideSlopeTerm + ReadNumber(DirectorPitch), PitchLimit);
}

double AltitudeCommand(double altitude) {
  const double selectedVerticalSpeed = ReadNumber(SelectedVerticalSpeed);
  if (selectedVerticalSpeed == 0) return 0;
  const double altitudeTerm = Limit((ReadNumber(SelectedAltitude) - altitude) / 100, PitchLimit);
  // 1/256 m/s to m/s, to m/min, to ft/min.
  const double verticalSpeed = ReadNumber(VerticalSpeed) / 256 * 60 * 3.2808;
  const double verticalSpeedTerm = verticalSpeed / selectedVerticalSpeed * 15;
  const double command = selectedVerticalSpeed > 0 ? altitudeTerm - verticalSpeedTerm
                                                   : verticalSpeedTerm + altitudeTerm;
  return Limit(command, PitchLimit);
}

}  // namespace

double RollCommand(HostVariable*) {
  if (!FlightDirectorOn()) {
    SetHidden(FdRollBar.header);
    SetHidden(FdPitchBar.header);
    WriteText(FdModeText, "   ");
    return 0;
  }
  ClearHidden(FdRollBar.header);
  ClearHidden(FdPitchBar.header);

  const int32_t flags = ReadFlags(NavigationFlags);
  const double deviation = ReadNumber(LateralDeviation);
  ReadNumber(Heading);

  // The roll command clears a heading selection once the deviation leaves its stop.
  if (-LateralFullScale < deviation && deviation < LateralFullScale) Block().fdHeadingSelect = 0;

  if ((flags & NavigationSteersOnHeading) != 0 || Block().fdHeadingSelect != 0)
    return HeadingModeCommand();
  return NavigationModeCommand();
}

double PitchCommand(HostVariable*) {
  const double altitude = ReadNumber(AltitudeFeet);
  if (!FlightDirectorOn()) return 0;
  // The flag word as the roll bar or the speed-deviation pointer last read it this pass.
  const int32_t flags = HeldFlags(NavigationFlags);
  if ((flags & NavigationIndicationsOn) != 0 && Block().fdHeadingSelect == 0)
    return GlideSlopeCommand();
  return AltitudeCommand(altitude);
}
