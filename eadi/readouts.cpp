// SPDX-License-Identifier: MIT
// Radio altitude, decision height, marker letter and the airspeed-or-altitude readout.
#include "eadi/callbacks.h"
#include "eadi/eadi_state.h"
#include "eadi/elements.h"
#include "eadi/texts.h"

namespace {

// The radio altimeter shows heights below this; at and above it the rising runway hides.
constexpr double RadioAltitudeDisplayRange = 2500;
// Feet between the radio altimeter's antenna and the wheels.
constexpr double RadioAltimeterOffset = 6;
constexpr double RunwayDeviationLimit = 44;

}  // namespace

double ComputeRadioAltitude(double altitudeMetres, double groundElevation, double offsetFeet) {
  // Ground elevation comes in 1/256 metre.
  const double height = (altitudeMetres - groundElevation * 0.00390625) * 3.28083;
  double radioAltitude = height - offsetFeet;
  if (radioAltitude < 0) radioAltitude = 0;
  Eadi.radioAltitude = radioAltitude;
  return radioAltitude;
}

double UpdateRadioAltitude(HostVariable* variable) {
  const double altitudeMetres = ReadNumber(AltitudeMetres);
  const double groundElevation = ReadNumber(GroundElevation);
  const double radioAltitude =
      ComputeRadioAltitude(altitudeMetres, groundElevation, RadioAltimeterOffset);

  const bool inDisplayRange = radioAltitude < RadioAltitudeDisplayRange;
  if (inDisplayRange) {
    WriteWholeNumber(RadioAltitudeText, 4, radioAltitude);
    WriteText(RadioAltitudeLabel, "RA");
    ClearHidden(RisingRunway.header);
    Eadi.decisionHeightAlertState = Eadi.decisionHeight > radioAltitude ? 1 : 0;
  } else {
    SetHidden(RisingRunway.header);
  }
  // Above the display range the radio altitude is blank at every evaluation, however high, and
  // a decision-height alert left from below goes out with it (a slew or reset must not carry a
  // lit alert up to altitude); at exactly 2500 ft texts and alert keep what they last showed.
  if (radioAltitude > RadioAltitudeDisplayRange) {
    WriteText(RadioAltitudeText, "    ");
    WriteText(RadioAltitudeLabel, "  ");
    Eadi.decisionHeightAlertState = 0;
  }

  if (Block().altitudeReadoutSelect != 0 && !inDisplayRange)
    WriteWholeNumber(SpeedAltitudeReadout, 5, ReadNumber(AltitudeFeet));
  else
    WriteWholeNumber(SpeedAltitudeReadout, 5, ReadNumber(IndicatedAirspeed));

  return VariableNumber(*variable);
}

double RadioAltitudeLabelValue(HostVariable* variable) { return VariableNumber(*variable); }

double UpdateDecisionHeightText(HostVariable* variable) {
  WriteWholeNumber(DecisionHeightText, 3, Eadi.decisionHeight);
  WriteText(DecisionHeightLabel, "DH");
  return VariableNumber(*variable);
}

double GetDecisionHeightAlertState(HostVariable*) { return Eadi.decisionHeightAlertState; }

double UpdateMarkerLetter(HostVariable* variable) {
  const double marker = VariableNumber(*variable);
  // Any other value leaves the last letter in place.
  if (marker == 0)
    WriteText(MarkerText, " ");
  else if (marker == 1)
    WriteText(MarkerText, "O");
  else if (marker == 2)
    WriteText(MarkerText, "M");
  else if (marker == 3)
    WriteText(MarkerText, "I");
  return marker;
}

double LimitRunwayDeviation(HostVariable* variable) {
  const double deviation = VariableNumber(*variable);
  if (deviation < -RunwayDeviationLimit) SetVariableNumber(*variable, -RunwayDeviationLimit);
  if (deviation > RunwayDeviationLimit) SetVariableNumber(*variable, RunwayDeviationLimit);
  return VariableNumber(*variable);
}

double RunwayHeight(HostVariable*) { return 200.0; }
