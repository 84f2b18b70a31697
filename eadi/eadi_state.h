// SPDX-License-Identifier: MIT
// The attitude director's module-wide state: standalone variable records, readout and scale
// states, the shared switch block and the click sound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/frame.h"
#include "platform/win32.h"
#include "sound/click_sound.h"

// The standalone records in the order they are registered at initialize: name, host variable.
// Selected airspeed has two records, one for the speed-deviation pointer and one for the
// annunciator; the others are shared by every callback that reads the variable.
#define EADI_STANDALONE_TABLE(X)      \
  X(SelectedAltitude, 109)            \
  X(SelectedHeading, 107)             \
  X(SelectedCourse, 45)               \
  X(HeadingHold, 106)                 \
  X(SelectedVerticalSpeed, 120)       \
  X(DirectorPitch, 77)                \
  X(DirectorBank, 79)                 \
  X(Variable63, 63)                   \
  X(IndicatedAirspeed, 61)            \
  X(AltitudeMetres, 73)               \
  X(VerticalSpeed, 65)                \
  X(GroundElevation, 2)               \
  X(NavigationFlags, 46)              \
  X(GlideSlopeDeviation, 41)          \
  X(LateralDeviation, 40)             \
  X(PointerSelectedAirspeed, 116)     \
  X(AltitudeHold, 108)                \
  X(NavHold, 105)                     \
  X(AltitudeFeet, 74)                 \
  X(ApproachHold, 112)                \
  X(AirspeedHold, 115)                \
  X(Variable117, 117)                 \
  X(BackCourseHold, 113)              \
  X(AnnunciatorSelectedAirspeed, 116) \
  X(Variable118, 118)                 \
  X(AutopilotMaster, 103)             \
  X(Variable123, 123)                 \
  X(Variable124, 124)                 \
  X(Heading, 81)                      \
  X(TextSource, 1)                    \
  X(Variable60, 60)

enum StandaloneRecord : int32_t {
#define EADI_STANDALONE_NAME(name, id) name,
  EADI_STANDALONE_TABLE(EADI_STANDALONE_NAME)
#undef EADI_STANDALONE_NAME
      StandaloneRecordCount
};

inline constexpr uint32_t StandaloneIds[] = {
#define EADI_STANDALONE_ID(name, id) id,
    EADI_STANDALONE_TABLE(EADI_STANDALONE_ID)
#undef EADI_STANDALONE_ID
};
static_assert(std::size(StandaloneIds) == 31 && StandaloneRecordCount == 31);

// Bits of the navigation flag word (host variable 46).
constexpr int32_t NavigationIndicationsOn = 0x40;
constexpr int32_t NavigationSteersOnHeading = 0x08;

// The switch words that this instrument shares with its siblings through the block "KBX57"; the
// other words belong to the siblings and are never touched here.
struct SharedInstrumentBlock {
  int32_t siblingWords[5];
  int32_t fdOn;
  int32_t fdHeadingSelect;
  int32_t altitudeReadoutSelect;
  int32_t siblingLastWord;
};
static_assert(sizeof(SharedInstrumentBlock) == 36);
static_assert(offsetof(SharedInstrumentBlock, fdOn) == 20);
static_assert(offsetof(SharedInstrumentBlock, fdHeadingSelect) == 24);
static_assert(offsetof(SharedInstrumentBlock, altitudeReadoutSelect) == 28);

constexpr const char* SharedBlockName = "KBX57";
constexpr const char* ClickSoundPath = ".\\Sound\\Vexo_Click1.wav";
constexpr int32_t InstalledDecisionHeight = 250;

struct EadiState {
  std::array<HostVariable, StandaloneRecordCount> standalone;
  double radioAltitude;
  int32_t decisionHeight;
  int32_t decisionHeightAlertState;
  int32_t localizerScaleState;
  int32_t glideSlopeScaleState;
  HANDLE sharedBlockMapping;
  // The mapped view, or null when there is none; the callbacks reach it through Block().
  volatile SharedInstrumentBlock* sharedBlock;
  HWND ownerWindow;
  ClickSound* clickSound;
  // Stands in for the shared block when it cannot be mapped, so the switches still work here.
  SharedInstrumentBlock privateBlock;
};

extern EadiState Eadi;

// The block the switches live in: the shared view, or the private block when there is none.
inline volatile SharedInstrumentBlock& Block() {
  return Eadi.sharedBlock ? *Eadi.sharedBlock : Eadi.privateBlock;
}

// Reads a standalone record anew and returns its value.
inline double ReadNumber(StandaloneRecord record) {
  Services()->ReadVariable(&Eadi.standalone[record]);
  return VariableNumber(Eadi.standalone[record]);
}

inline int32_t ReadFlags(StandaloneRecord record) {
  Services()->ReadVariable(&Eadi.standalone[record]);
  return VariableInteger(Eadi.standalone[record]);
}

// The value a standalone record holds from its latest read, by whichever callback made it.
inline double HeldNumber(StandaloneRecord record) {
  return VariableNumber(Eadi.standalone[record]);
}

inline int32_t HeldFlags(StandaloneRecord record) {
  return VariableInteger(Eadi.standalone[record]);
}
