// SPDX-License-Identifier: MIT
// The flight mode annunciator: six texts derived afresh from the autopilot's variables each pass.
#include "eadi/callbacks.h"
#include "eadi/eadi_state.h"
#include "eadi/elements.h"
#include "eadi/texts.h"

namespace {

// Works out which autopilot modes are selected, armed and active and writes them as fixed-width
// texts, three for the lateral and three for the vertical side. UpdateAnnunciator blanks all six
// when the autopilot is off; otherwise each side reads its hold switches, writes default texts and
// calls the capture checks, which overwrite them. The order of writes decides what is shown: the
// wide window is tested before the narrow one, and the radio or glide slope check comes last.
// Nothing is remembered between passes except the values held in the variable records.
constexpr const char* Blank3 = "   ";
constexpr const char* Blank4 = "    ";

// Looks at the held value without reading it again, so the caller must have read the record
// earlier in the same pass.
bool Engaged(StandaloneRecord record) { return HeldNumber(record) != 0.0; }

// Whether heading H lies in the open window of half-width w around selection S, both in whole
// degrees, taken around the circle when the window crosses north.
bool InsideHeadingWindow(int64_t selected, int64_t heading, int64_t halfWidth) {
  if (halfWidth <= selected && selected <= 360 - halfWidth)
    return selected - halfWidth < heading && heading < selected + halfWidth;
  // With selection 10 and half-width 15 the window runs from 355 to 25: heading 356 is inside, 355
  // is not. With selection 350 it runs from 335 to 5.
  const int64_t lower = selected - halfWidth + (selected < halfWidth ? 360 : 0);
  const int64_t upper = selected + halfWidth - (selected > 360 - halfWidth ? 360 : 0);
  return heading > lower || heading < upper;
}

// Both thresholds are exclusive and apply to either side of zero. The inner one must be the
// smaller, since its text replaces the capturing text.
struct RadioModeStrings {
  int32_t outerThreshold;
  const char* capturing;
  int32_t innerThreshold;
  const char* captured;
};

// Indexed by the value of RadioMode, so the rows must stay in the order of that enum.
constexpr RadioModeStrings RadioModes[] = {
    /* Nav */ {80, "VOR*", 15, "VOR "},
    /* Apr */ {80, "LOC*", 15, "LOC "},
    /* Bc  */ {30, "BC *", 5, "BC  "},
};

bool StrictlyWithin(double value, double centre, double halfWidth) {
  return centre - halfWidth < value && value < centre + halfWidth;
}

}  // namespace

void UpdateAnnunciator() {
  if (ReadNumber(AutopilotMaster) == 1.0) {
    UpdateLateralModes();
    UpdateVerticalModes();
    return;
  }
  WriteText(FmaLateralSelected, Blank3);
  WriteText(FmaLateralActive, Blank4);
  WriteText(FmaVerticalSelected, Blank3);
  WriteText(FmaVerticalActive, Blank4);
  // A switched-off autopilot arms nothing.
  WriteText(FmaLateralArmed, Blank3);
  WriteText(FmaVerticalArmed, Blank3);
}

void UpdateLateralModes() {
  // The results are dropped on purpose: these calls refresh the records that Engaged looks at
  // below.
  ReadNumber(HeadingHold);
  ReadNumber(NavHold);
  ReadNumber(ApproachHold);
  ReadNumber(BackCourseHold);

  // Cleared first because the capture checks write this text only when a window is met; otherwise
  // an old mode would stay on show.
  WriteText(FmaLateralActive, Blank3);
  if (Engaged(HeadingHold)) {
    WriteText(FmaLateralSelected, "HDG");
    CheckHeadingCapture();
  } else {
    WriteText(FmaLateralSelected, Blank3);
  }

  // Nav goes before approach, and approach before back course, when several are engaged. This runs
  // after the heading check, so a captured radio mode replaces "HDG" or "HDG*" as the active text.
  if (Engaged(NavHold)) {
    WriteText(FmaLateralArmed, "NAV");
    CheckRadioCapture(RadioMode::Nav);
  } else if (Engaged(ApproachHold)) {
    WriteText(FmaLateralArmed, "APR");
    CheckRadioCapture(RadioMode::Apr);
  } else if (Engaged(BackCourseHold)) {
    WriteText(FmaLateralArmed, "BC ");
    CheckRadioCapture(RadioMode::Bc);
  } else {
    WriteText(FmaLateralArmed, Blank3);
  }
}

// Both headings lose their fraction before the test, which matters at the edges: with 90 selected,
// 75.5 becomes 75 and falls outside the wide window. Heading 80 gives "HDG*" and 88 gives "HDG".
void CheckHeadingCapture() {
  const int64_t selected = TruncateTowardZero(ReadNumber(SelectedHeading));
  const int64_t heading = TruncateTowardZero(ReadNumber(Heading));
  if (InsideHeadingWindow(selected, heading, 15)) {
    WriteText(FmaLateralSelected, Blank3);
    WriteText(FmaLateralActive, "HDG*");
  }
  if (InsideHeadingWindow(selected, heading, 3)) {
    WriteText(FmaLateralActive, "HDG");
    WriteText(FmaLateralSelected, Blank3);
  }
}

// For Nav, a deviation of 100 leaves "NAV" armed, 40 shows "VOR*" and -14 shows "VOR ". Once
// either window is met the armed text is blanked, so a mode is not shown as both armed and active.
void CheckRadioCapture(RadioMode mode) {
  const RadioModeStrings& strings = RadioModes[static_cast<int>(mode)];
  const int32_t deviation = TruncateTowardZero(ReadNumber(LateralDeviation));
  if (-strings.outerThreshold < deviation && deviation < strings.outerThreshold) {
    WriteText(FmaLateralArmed, Blank3);
    WriteText(FmaLateralActive, strings.capturing);
  }
  if (-strings.innerThreshold < deviation && deviation < strings.innerThreshold) {
    WriteText(FmaLateralArmed, Blank3);
    WriteText(FmaLateralActive, strings.captured);
  }
}

void UpdateVerticalModes() {
  WriteText(FmaVerticalActive, Blank3);
  ReadNumber(AltitudeHold);
  ReadNumber(AirspeedHold);
  ReadNumber(ApproachHold);
  const double selectedAltitude = ReadNumber(SelectedAltitude);
  const double selectedVerticalSpeed = ReadNumber(SelectedVerticalSpeed);
  // The altitude from its latest read, by the altitude capture or the pitch command bar.
  const double altitude = HeldNumber(AltitudeFeet);

  if (Engaged(AltitudeHold)) {
    // Steered away from the selected altitude: the white "ALT" is not shown.
    const bool away = (altitude < selectedAltitude && selectedVerticalSpeed < 0) ||
                      (altitude > selectedAltitude && selectedVerticalSpeed > 0);
    // At 5000 with 6000 selected and a vertical speed of -500 this stays blank, and the check
    // below shows "VSP" as active.
    WriteText(FmaVerticalSelected, away ? Blank3 : "ALT");
    CheckAltitudeCapture();
  } else if (Engaged(AirspeedHold)) {
    WriteText(FmaVerticalSelected, "IAS");
    CheckSpeedCapture();
  } else {
    WriteText(FmaVerticalSelected, Blank3);
  }

  // Comes after the altitude and speed checks, so a captured glide slope replaces their active
  // text, while the selected text stays as they left it.
  if (Engaged(ApproachHold)) {
    WriteText(FmaVerticalArmed, "GS ");
    CheckGlideSlopeCapture();
  } else {
    WriteText(FmaVerticalArmed, Blank3);
  }
}

void CheckAltitudeCapture() {
  const double selectedVerticalSpeed = ReadNumber(SelectedVerticalSpeed);
  const double selectedAltitude = ReadNumber(SelectedAltitude);
  const double altitude = ReadNumber(AltitudeFeet);
  // Survives only while the altitude is 700 or more away from the selection. With 5000 selected,
  // 4300 keeps it, 4400 gives "ALT*" and 4950 gives "ALT ".
  if (selectedVerticalSpeed != 0.0) WriteText(FmaVerticalActive, "VSP");
  if (StrictlyWithin(altitude, selectedAltitude, 700)) {
    WriteText(FmaVerticalActive, "ALT*");
    WriteText(FmaVerticalSelected, Blank3);
  }
  if (StrictlyWithin(altitude, selectedAltitude, 100)) {
    WriteText(FmaVerticalActive, "ALT ");
    WriteText(FmaVerticalSelected, Blank3);
  }
}

void CheckSpeedCapture() {
  const double selectedAirspeed = ReadNumber(AnnunciatorSelectedAirspeed);
  const double airspeed = ReadNumber(IndicatedAirspeed);
  // No selected airspeed disables the capture check only.
  if (selectedAirspeed == 0.0) return;
  // With 250 selected, 241 and 248 both give "IAS*", as the bounds are exclusive; 249 gives "IAS
  // ". Outside both windows "IAS" stays in the selected text and the active text stays blank.
  if (StrictlyWithin(airspeed, selectedAirspeed, 10)) {
    WriteText(FmaVerticalActive, "IAS*");
    WriteText(FmaVerticalSelected, Blank3);
  }
  if (StrictlyWithin(airspeed, selectedAirspeed, 2)) {
    WriteText(FmaVerticalActive, "IAS ");
    WriteText(FmaVerticalSelected, Blank3);
  }
}

void CheckGlideSlopeCapture() {
  const double deviation = ReadNumber(GlideSlopeDeviation);
  if (-80 < deviation && deviation < 80) {
    WriteText(FmaVerticalActive, "GS* ");
    WriteText(FmaVerticalArmed, Blank3);
  }
  // Runs second so that it replaces the wider result: a deviation of 25 keeps "GS* ", while -24
  // ends as "GS  ".
  if (-25 < deviation && deviation < 25) {
    WriteText(FmaVerticalActive, "GS  ");
    WriteText(FmaVerticalArmed, Blank3);
  }
}
