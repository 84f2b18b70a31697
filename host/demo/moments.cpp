// The table of key moments, in the order a flight usually meets them.
#include "host/demo/moments.h"

#include <array>

namespace panel::demo {
namespace {

// Gives a transcript line its caption when it shows one of a fixed set of events, such as the
// capture of the localizer. Caption compares the line with the table's rows and returns the
// caption of the first unused row that fits, or nothing. The marks in seen_ carry over from call
// to call, so one finder gives each row's caption at most once.
struct MomentRule {
  const char* element;
  const char* what;  // as the transcript names it: text, state or hidden
  const char* value;
  const char* caption;
};

// Values are compared whole, blanks included: "ALT " is altitude held, "ALT*" its capture, and
// "ALT" without the blank would match neither. No two rows share element, what and value, so a
// line fits at most one row.
constexpr MomentRule kMoments[] = {
    {"FmaLateralActive", "text", "    ", "Cruise, autopilot off"},
    {"FmaLateralActive", "text", "HDG", "Autopilot on: heading hold"},
    {"FmaLateralSelected", "text", "HDG", "New heading selected"},
    {"FmaLateralActive", "text", "HDG*", "Turning onto the heading"},
    {"FmaVerticalActive", "text", "VSP", "Descent at the selected rate"},
    {"FdModeText", "text", "HDG", "Flight director on: heading"},
    {"FdModeText", "text", "NAV", "VOR in range: director NAV"},
    {"fdHeadingSelect", "word", "1", "Director: heading selected"},
    {"FmaVerticalActive", "text", "ALT*", "Capturing the altitude"},
    {"FmaLateralArmed", "text", "NAV", "NAV armed"},
    {"FmaVerticalActive", "text", "ALT ", "Altitude held"},
    {"FmaLateralActive", "text", "VOR*", "Capturing the VOR course"},
    {"altitudeReadoutSelect", "word", "1", "Readout switch: altitude"},
    {"FmaVerticalSelected", "text", "IAS", "Airspeed hold"},
    {"FmaVerticalActive", "text", "IAS*", "Capturing the airspeed"},
    {"FmaLateralActive", "text", "VOR ", "On the VOR course"},
    {"FmaVerticalActive", "text", "IAS ", "Airspeed held"},
    {"FmaLateralArmed", "text", "APR", "Approach armed: LOC, GS"},
    {"RisingRunway", "hidden", "shown", "Below 2500 ft: RA, runway"},
    {"FmaLateralActive", "text", "LOC*", "Capturing the localizer"},
    {"FmaLateralActive", "text", "LOC ", "On the localizer"},
    {"FmaVerticalActive", "text", "GS* ", "Capturing the glide slope"},
    {"FmaVerticalActive", "text", "GS  ", "On the glide slope"},
    {"MarkerText", "text", "O", "Outer marker"},
    {"DecisionHeightAlert", "state", "1", "Decision height"},
    {"MarkerText", "text", "M", "Middle marker"},
    {"MarkerText", "text", "I", "Inner marker"},
    {"RadioAltitudeText", "text", "   0", "Touchdown"},
};

}  // namespace

std::optional<std::string> MomentFinder::Caption(const TranscriptLine& line) {
  // The first call sizes the marks; later calls find the size unchanged and keep those already
  // set.
  seen_.resize(std::size(kMoments), false);
  for (size_t i = 0; i < std::size(kMoments); ++i) {
    const MomentRule& rule = kMoments[i];
    // The gauge's name is not compared. A second "HDG*" in FmaLateralActive finds its row used and
    // ends in nullopt.
    if (seen_[i] || line.element != rule.element || line.what != rule.what ||
        line.value != rule.value)
      continue;
    seen_[i] = true;
    return rule.caption;
  }
  return std::nullopt;
}

}  // namespace panel::demo
