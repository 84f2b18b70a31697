// SPDX-License-Identifier: MIT
// The attitude sphere's pitch limit, bank pointer, speed-deviation pointer and deviation scales.
#include "eadi/callbacks.h"
#include "eadi/eadi_state.h"
#include "eadi/elements.h"
#include "eadi/texts.h"

namespace {

constexpr double SpeedDeviationLimit = 15;
// Glide-slope deviations inside this window switch the glide-slope dots and pointer on.
constexpr double GlideSlopeWindow = 40;

}  // namespace

double LimitSpherePitch(HostVariable* variable) { return Limit(VariableNumber(*variable), 40); }

double BankPointerAngle(HostVariable* variable) {
  // A level attitude puts the pointer at the top, under the bank scale's zero index.
  const double angle = VariableNumber(*variable) - 90;
  SetVariableNumber(*variable, angle);
  return angle;
}

double SpeedDeviationValue(HostVariable* variable) {
  const double selectedAirspeed = ReadNumber(PointerSelectedAirspeed);
  SetVariableNumber(*variable, selectedAirspeed - VariableNumber(*variable));
  if (VariableNumber(*variable) < -SpeedDeviationLimit)
    SetVariableNumber(*variable, -SpeedDeviationLimit);
  if (VariableNumber(*variable) > SpeedDeviationLimit)
    SetVariableNumber(*variable, SpeedDeviationLimit);

  UpdateAnnunciator();

  const int32_t flags = ReadFlags(NavigationFlags);
  if ((flags & NavigationIndicationsOn) == 0) {
    SetHidden(GlideSlopePointer.header);
    Eadi.glideSlopeScaleState = 0;
    Eadi.localizerScaleState = 1;
  } else {
    Eadi.localizerScaleState = 0;
    const double deviation = ReadNumber(GlideSlopeDeviation);
    // Once on, the glide-slope indications stay on while the flag does, whatever the deviation.
    if (-GlideSlopeWindow < deviation && deviation < GlideSlopeWindow) {
      Eadi.glideSlopeScaleState = 1;
      ClearHidden(GlideSlopePointer.header);
    }
  }
  return VariableNumber(*variable);
}

double GetLocalizerScaleState(HostVariable*) { return Eadi.localizerScaleState; }

double GetGlideSlopeScaleState(HostVariable*) { return Eadi.glideSlopeScaleState; }

double LimitTurnValue(HostVariable* variable) { return Limit(VariableNumber(*variable), 170); }
