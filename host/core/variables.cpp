// SPDX-License-Identifier: MIT
// The host variable table and the typed store of their values.
#include "host/core/variables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace panel {

namespace {

using enum VariableType;

// The variables each one is moved with.
constexpr uint32_t kWith2[] = {73};
// The lists need not be mutual: 65 names both altitudes, but neither 73 nor 74 names 65, since a
// new altitude does not imply a particular vertical speed.
constexpr uint32_t kWith65[] = {73, 74};
// Names 2 as well as 74, because the radio altitude is worked out from 73 and 2 together.
constexpr uint32_t kWith73[] = {74, 2};
// Names 73 alone; the ground elevation is reached only through the list of 73.
constexpr uint32_t kWith74[] = {73};
// The pair holds one pitch with opposite signs: 5 degrees nose up is 78 = 5 and 77 = -5.
constexpr uint32_t kWith77[] = {78};
constexpr uint32_t kWith78[] = {77};
// The pair holds one bank in two ranges: 10 degrees to the right is 80 = -10 and 79 = 350.
constexpr uint32_t kWith79[] = {80};
constexpr uint32_t kWith80[] = {79};

// One row per variable, in ascending order of id: a new row goes in its numeric place, not at the
// end. The type in a row also decides how VariableStore treats values, since its constructor
// copies it: Flags values are reduced to a 32-bit word, Number values are kept as given. The texts
// only describe. As an example of the formula in row 2, 73 = 100 m and 2 = 12800 (50 m) give (100
// - 50) x 3.28083 - 6, about 158 ft.
constexpr std::array kVariables = {
    VariableInfo{1,
                 "text callback carrier",
                 "",
                 Number,
                 "Vexo_EADI: source of RadioAltitudeText and DecisionHeightText, value unused",
                 "",
                 "",
                 {}},
    VariableInfo{2, "ground elevation below the aircraft", "1/256 m", Number,
                 "Vexo_EADI: radio altitude (RadioAltitudeText, RisingRunway, decision height)",
                 "above sea level", "with 73: radio altitude = (73 - 2/256) x 3.28083 - 6 ft",
                 kWith2},
    VariableInfo{40,
                 "lateral navigation deviation (course to the right is positive)",
                 "+-127",
                 Number,
                 "Vexo_EADI: FdRollBar (NAV), annunciator captures, RisingRunway",
                 "the course lies to the right (fly right); 127 full scale",
                 "",
                 {}},
    VariableInfo{41,
                 "glide-slope deviation (slope below is positive)",
                 "signed",
                 Number,
                 "Vexo_EADI: FdPitchBar (glide slope), annunciator GS capture, GlideSlopePointer",
                 "the slope lies below (fly down)",
                 "",
                 {}},
    VariableInfo{
        45, "selected navigation course", "deg", Number, "Vexo_EADI: FdRollBar (NAV)", "", "", {}},
    VariableInfo{46,
                 "navigation status flags (0x40 localizer and glide slope, 0x08 heading)",
                 "",
                 Flags,
                 "Vexo_EADI: flight director modes, localizer and glide-slope indications",
                 "",
                 "",
                 {}},
    VariableInfo{60, "registered by the attitude director, not read", "", Number, "", "", "", {}},
    VariableInfo{61,
                 "indicated airspeed",
                 "kt",
                 Number,
                 "Vexo_EADI: SpeedAltitudeReadout, annunciator IAS capture, SpeedDeviationPointer",
                 "",
                 "",
                 {}},
    VariableInfo{63, "registered by the attitude director, not read", "", Number, "", "", "", {}},
    VariableInfo{65, "vertical speed (climbing is positive)", "1/256 m/s", Number,
                 "Vexo_EADI: FdPitchBar (vertical speed)", "climbing",
                 "with 73 and 74, which it changes as the aircraft climbs", kWith65},
    VariableInfo{69,
                 "sideslip (ball right is positive)",
                 "signed, -127..127 as the simulator holds it",
                 Number,
                 "Vexo_EADI: SlipBall, 0.3 px per unit, no limit (the feed keeps it within "
                 "-127..127, where the ball stays on its track, x 154 to 282)",
                 "the ball right",
                 "",
                 {}},
    VariableInfo{70,
                 "rate of turn (turning right is positive)",
                 "signed",
                 Number,
                 "Vexo_EADI: TurnPointer, 0.3 px per unit, limited to +-170",
                 "turning right",
                 "",
                 {}},
    VariableInfo{73, "aircraft altitude", "m", Number, "Vexo_EADI: radio altitude (with 2)", "",
                 "with 74, the same altitude in feet: setting 74 alone leaves the radio altitude "
                 "where it was",
                 kWith73},
    VariableInfo{74, "aircraft altitude", "ft", Number,
                 "Vexo_EADI: FdPitchBar (altitude), annunciator ALT capture, SpeedAltitudeReadout",
                 "", "with 73, the same altitude in metres, which the radio altitude reads",
                 kWith74},
    VariableInfo{77, "pitch attitude for the flight director (nose down is positive)", "deg",
                 Number, "Vexo_EADI: FdPitchBar", "nose down", "with 78: 77 = -78", kWith77},
    VariableInfo{78, "pitch attitude for the sphere (nose up is positive)", "deg", Number,
                 "Vexo_EADI: AttitudeSphere (limited for display)", "nose up", "with 77: 77 = -78",
                 kWith78},
    VariableInfo{79, "bank attitude for the flight director (left bank, 0..360)", "deg", Number,
                 "Vexo_EADI: FdRollBar", "left bank, 0..360 (10 deg right = 350)",
                 "with 80: 79 = 80 taken into 0..360", kWith79},
    VariableInfo{80, "bank attitude for the sphere and bank pointer (left bank is positive)", "deg",
                 Number, "Vexo_EADI: AttitudeSphere, BankPointer", "left bank",
                 "with 79: 79 = 80 taken into 0..360", kWith80},
    VariableInfo{81,
                 "heading",
                 "deg",
                 Number,
                 "Vexo_EADI: FdRollBar, annunciator HDG capture",
                 "0..360",
                 "",
                 {}},
    VariableInfo{103,
                 "autopilot master switch",
                 "1 = on",
                 Number,
                 "Vexo_EADI: the annunciator (exactly 1 shows it)",
                 "",
                 "",
                 {}},
    VariableInfo{105,
                 "NAV hold engaged",
                 "non-zero = engaged",
                 Number,
                 "Vexo_EADI: annunciator NAV, VOR",
                 "",
                 "",
                 {}},
    VariableInfo{106,
                 "heading hold engaged",
                 "non-zero = engaged",
                 Number,
                 "Vexo_EADI: annunciator HDG",
                 "",
                 "",
                 {}},
    VariableInfo{107,
                 "selected heading",
                 "deg",
                 Number,
                 "Vexo_EADI: FdRollBar (heading), annunciator HDG capture",
                 "",
                 "",
                 {}},
    VariableInfo{108,
                 "altitude hold engaged",
                 "non-zero = engaged",
                 Number,
                 "Vexo_EADI: annunciator ALT, VSP",
                 "",
                 "",
                 {}},
    VariableInfo{109,
                 "selected altitude",
                 "ft",
                 Number,
                 "Vexo_EADI: FdPitchBar, annunciator ALT capture",
                 "",
                 "",
                 {}},
    VariableInfo{112,
                 "approach hold engaged",
                 "non-zero = engaged",
                 Number,
                 "Vexo_EADI: annunciator APR, LOC, GS",
                 "",
                 "",
                 {}},
    VariableInfo{113,
                 "back-course hold engaged",
                 "non-zero = engaged",
                 Number,
                 "Vexo_EADI: annunciator BC",
                 "",
                 "",
                 {}},
    VariableInfo{115,
                 "airspeed hold engaged",
                 "non-zero = engaged",
                 Number,
                 "Vexo_EADI: annunciator IAS",
                 "",
                 "",
                 {}},
    VariableInfo{116,
                 "selected airspeed",
                 "kt",
                 Number,
                 "Vexo_EADI: annunciator IAS capture, SpeedDeviationPointer",
                 "",
                 "",
                 {}},
    VariableInfo{117, "registered by the attitude director, not read", "", Number, "", "", "", {}},
    VariableInfo{118, "registered by the attitude director, not read", "", Number, "", "", "", {}},
    VariableInfo{120,
                 "selected vertical speed",
                 "ft/min",
                 Number,
                 "Vexo_EADI: FdPitchBar (vertical speed), annunciator VSP",
                 "climbing",
                 "",
                 {}},
    VariableInfo{123, "registered by the attitude director, not read", "", Number, "", "", "", {}},
    VariableInfo{124, "registered by the attitude director, not read", "", Number, "", "", "", {}},
    VariableInfo{128,
                 "throttle lever position, engine 1",
                 "-4096..16383",
                 Number,
                 "QM_tharsis.throttles: lever 1",
                 "forward (16383 full, below 0 reverse)",
                 "event 0x1011C (a drag of lever 1) sets it",
                 {}},
    VariableInfo{163,
                 "throttle lever position, engine 2",
                 "-4096..16383",
                 Number,
                 "QM_tharsis.throttles: lever 2",
                 "forward (16383 full, below 0 reverse)",
                 "event 0x1011D (a drag of lever 2) sets it",
                 {}},
    VariableInfo{198,
                 "throttle lever position, engine 3",
                 "-4096..16383",
                 Number,
                 "QM_tharsis.throttles: lever 3",
                 "forward (16383 full, below 0 reverse)",
                 "event 0x1011E (a drag of lever 3) sets it",
                 {}},
    VariableInfo{233,
                 "throttle lever position, engine 4",
                 "-4096..16383",
                 Number,
                 "QM_tharsis.throttles: lever 4",
                 "forward (16383 full, below 0 reverse)",
                 "event 0x1011F (a drag of lever 4) sets it",
                 {}},
    VariableInfo{354,
                 "marker beacon (0 none, 1 outer, 2 middle, 3 inner)",
                 "",
                 Number,
                 "Vexo_EADI: MarkerText",
                 "",
                 "",
                 {}},
};

// Compares each row with the one before it. The >= rejects a repeated id as well as a descending
// one: 2, 40 passes, while 40, 40 and 40, 2 fail.
constexpr bool IdsAscendAndAreUnique() {
  for (size_t i = 1; i < kVariables.size(); ++i)
    if (kVariables[i - 1].id >= kVariables[i].id) return false;
  return true;
}
// Stops the build instead of letting lookups go wrong at run time. FindVariable's binary search
// could miss a row that is out of order, and two rows with one id would share a slot in
// VariableStore, where the later row's type would win.
static_assert(IdsAscendAndAreUnique(), "the variable table is sorted by id, one row per id");

}  // namespace

std::span<const VariableInfo> KnownVariables() { return kVariables; }

// Returns null for an id without a row. The pointer leads into the constant table, so it stays
// valid for the whole run and is not the caller's to free.
const VariableInfo* FindVariable(uint32_t id) {
  // Finds the first row whose id is not below the one asked for, which need not be a match: 3
  // lands on the row of 40.
  auto found =
      std::lower_bound(kVariables.begin(), kVariables.end(), id,
                       [](const VariableInfo& info, uint32_t key) { return info.id < key; });
  // The end test must come first, as an id above the last row, such as 400, leaves nothing to
  // dereference. The id test then turns a near miss into null.
  return found != kVariables.end() && found->id == id ? &*found : nullptr;
}

// Turns any double into a 32-bit word without an out-of-range cast, which C++ leaves undefined.
// Input that fits neither the unsigned nor the signed range gives 0.
uint32_t FlagWordFrom(double value) {
  if (!std::isfinite(value)) return 0;
  // The fraction is dropped toward zero before the range tests, so 72.9 becomes 72 and -0.5
  // becomes 0.
  const double whole = std::trunc(value);
  // A flag word is written as an unsigned hex word or as a signed 32-bit integer.
  if (whole >= 0 && whole <= 4294967295.0) return static_cast<uint32_t>(whole);
  // Negative values go through int32_t because a direct cast to unsigned would be undefined. The
  // bits are kept: -1 becomes 0xFFFFFFFF and -2147483648 becomes 0x80000000.
  if (whole < 0 && whole >= -2147483648.0)
    return static_cast<uint32_t>(static_cast<int32_t>(whole));
  // Reached by whole numbers too large or too small for 32 bits, such as 4294967296.
  return 0;
}

// Gives every variable of the table a slot with its type before any module binds or sets one.
// Since these slots are listed, All() reports the whole table from the start, with 0 for what has
// not been set.
VariableStore::VariableStore() : directSlots_(kDirectIds, kNoSlot) {
  for (const VariableInfo& info : kVariables) {
    // SlotOf creates the slot as an unlisted Number, so type and listed have to be filled in
    // afterwards.
    const uint32_t slot = SlotOf(info.id);
    slots_[slot].type = info.type;
    slots_[slot].listed = true;
  }
}

// Looks up without creating. Ids below kDirectIds index an array in which kNoSlot marks an unused
// entry; larger ids go through otherSlots_, so a huge id does not need a huge array.
std::optional<uint32_t> VariableStore::FindSlot(uint32_t id) const {
  if (id < kDirectIds) {
    const uint32_t slot = directSlots_[id];
    return slot == kNoSlot ? std::nullopt : std::optional(slot);
  }
  auto found = otherSlots_.find(id);
  return found == otherSlots_.end() ? std::nullopt : std::optional(found->second);
}

// Finds the slot of an id or appends one. The result is an index, which stays right as slots_
// grows; Bind stores it in module records, so slots must not be removed or reordered.
uint32_t VariableStore::SlotOf(uint32_t id) {
  if (std::optional<uint32_t> slot = FindSlot(id)) return *slot;
  // Taken before the push, the size is the index the new slot will have.
  const auto slot = static_cast<uint32_t>(slots_.size());
  // A new slot is unlisted, so merely binding an id that is not in the table does not make it show
  // up in All(); Set does that.
  slots_.push_back({id, VariableType::Number, false, 0.0});
  // This must split the ids exactly as FindSlot does, or the next lookup would miss the slot and a
  // second one would be made for the same id.
  if (id < kDirectIds)
    directSlots_[id] = slot;
  else
    otherSlots_.emplace(id, slot);
  return slot;
}

// An id without a slot counts as Number, the same type SlotOf would give it, so the answer does
// not change when the slot is created.
VariableType VariableStore::TypeOf(uint32_t id) const {
  std::optional<uint32_t> slot = FindSlot(id);
  return slot ? slots_[*slot].type : VariableType::Number;
}

// Reading an id that has no slot gives 0 and leaves the store unchanged.
double VariableStore::Value(uint32_t id) const {
  std::optional<uint32_t> slot = FindSlot(id);
  return slot ? slots_[*slot].value : 0.0;
}

// Changes this one id only. Variables named as moving with it keep their values, so a caller who
// sets 73 must also set 74 to keep the two altitudes in step.
void VariableStore::Set(uint32_t id, double value) {
  // The reference is taken after SlotOf has added any slot it needs, and nothing below adds
  // another while it is in use.
  Slot& slot = slots_[SlotOf(id)];
  // A double holds every 32-bit word exactly, so flags survive storage: setting 46 to -1 stores
  // 4294967295. A Number is stored unchecked, NaN included.
  slot.value = slot.type == VariableType::Flags ? FlagWordFrom(value) : value;
  slot.listed = true;
}

// Notes the slot in the module's record, creating it if needed. The index is stored plus one, so
// the first slot is written as 1 and a bound record does not hold 0 there; whoever reads it must
// subtract one.
void VariableStore::Bind(HostVariable& record) {
  record.hostWords[0] = SlotOf(record.id) + 1;
  // A copy of the id as it was when bound; it does not follow a later change to record.id.
  record.hostWords[1] = record.id;
}

// Looks the slot up by id and returns null if there is none, without creating it. The pointer
// leads into slots_, so do not keep it across a call that may add a slot.
const VariableStore::Slot* VariableStore::SlowSlot(uint32_t id) const {
  std::optional<uint32_t> found = FindSlot(id);
  return found ? &slots_[*found] : nullptr;
}

// Returns a copy sorted by id, whatever order the slots were made in; later calls to Set do not
// change it. Slots that were bound but are neither in the table nor set are left out.
std::map<uint32_t, double> VariableStore::All() const {
  std::map<uint32_t, double> all;
  for (const Slot& slot : slots_)
    if (slot.listed) all.emplace(slot.id, slot.value);
  return all;
}

}  // namespace panel
