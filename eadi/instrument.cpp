// SPDX-License-Identifier: MIT
// The instrument's lifecycle and switch areas: the shared switch block, the click sound and the
// standalone variable records.
#include <cstring>

#include "eadi/callbacks.h"
#include "eadi/eadi_state.h"

namespace {

constexpr std::array<HostVariable, StandaloneRecordCount> StandaloneRecords() {
  std::array<HostVariable, StandaloneRecordCount> records{};
  for (size_t record = 0; record < records.size(); ++record)
    records[record].id = StandaloneIds[record];
  return records;
}

constexpr DWORD SharedBlockSize = sizeof(SharedInstrumentBlock);

constexpr const char* SoundFailureText = "No Sound possible\n-> Check the Sound - File";
constexpr const char* SoundFailureCaption = "SoundInit Fehler";
// Without the shared block the switches still work, but only for this instrument.
constexpr const char* BlockFailureText =
    "No Switch-Sharing possible\n-> Switches work in this instrument only";
constexpr const char* BlockFailureCaption = "SharedMemInit Fehler";

void PlayClick() {
  if (Eadi.clickSound != nullptr) PlayClickSound(Eadi.ownerWindow, Eadi.clickSound);
}

// The word becomes 1 when its lowest bit was 0, else 0: another instrument's 2 counts as off.
void Toggle(volatile int32_t& word) { word = ~word & 1; }

// Creates or opens the block; false when no view of it could be had, with nothing left open.
bool OpenSharedBlock() {
  Eadi.sharedBlockMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                               SharedBlockSize, SharedBlockName);
  if (Eadi.sharedBlockMapping == nullptr) return false;
  void* view = MapViewOfFile(Eadi.sharedBlockMapping, FILE_MAP_WRITE, 0, 0, 0);
  if (view == nullptr) {
    CloseHandle(Eadi.sharedBlockMapping);
    Eadi.sharedBlockMapping = nullptr;
    return false;
  }
  Eadi.sharedBlock = static_cast<volatile SharedInstrumentBlock*>(view);
  return true;
}

}  // namespace

EadiState Eadi = {
    .standalone = StandaloneRecords(),
    .radioAltitude = 0,
    .decisionHeight = 200,
    .decisionHeightAlertState = 0,
    .localizerScaleState = 0,
    .glideSlopeScaleState = 0,
    .sharedBlockMapping = nullptr,
    .sharedBlock = nullptr,
    .ownerWindow = nullptr,
    .clickSound = nullptr,
    .privateBlock = {},
};

int32_t OnUpClick(GaugePoint*, uint32_t) {
  PlayClick();
  return 0;
}

int32_t OnDownClick(GaugePoint*, uint32_t) {
  PlayClick();
  return 0;
}

int32_t OnFdOnSwitch(GaugePoint*, uint32_t) {
  Toggle(Block().fdOn);
  PlayClick();
  return 0;
}

int32_t OnFdHeadingSelectSwitch(GaugePoint*, uint32_t) {
  Toggle(Block().fdHeadingSelect);
  PlayClick();
  return 0;
}

int32_t OnAltitudeReadoutSwitch(GaugePoint*, uint32_t) {
  Toggle(Block().altitudeReadoutSelect);
  PlayClick();
  return 0;
}

void InstallInstrument() {
  Eadi.decisionHeight = InstalledDecisionHeight;
  // The private block starts as a fresh shared one would: every switch off.
  std::memset(&Eadi.privateBlock, 0, sizeof Eadi.privateBlock);
  const bool blockShared = OpenSharedBlock();
  Eadi.ownerWindow = GetActiveWindow();
  if (!blockShared)
    MessageBoxA(Eadi.ownerWindow, BlockFailureText, BlockFailureCaption, MB_ICONERROR | MB_OK);
  Eadi.clickSound = CreateClickSound(Eadi.ownerWindow, ClickSoundPath);
  if (Eadi.clickSound == nullptr)
    MessageBoxA(Eadi.ownerWindow, SoundFailureText, SoundFailureCaption, MB_ICONERROR | MB_OK);
}

void RegisterStandaloneVariables() {
  for (HostVariable& record : Eadi.standalone) Services()->RegisterVariable(&record);
}

void KillInstrument() {
  if (Eadi.sharedBlock != nullptr) {
    UnmapViewOfFile(const_cast<SharedInstrumentBlock*>(Eadi.sharedBlock));
    Eadi.sharedBlock = nullptr;
  }
  if (Eadi.sharedBlockMapping != nullptr) {
    CloseHandle(Eadi.sharedBlockMapping);
    Eadi.sharedBlockMapping = nullptr;
  }
  ReleaseClickSound(Eadi.clickSound);
  Eadi.clickSound = nullptr;
}
