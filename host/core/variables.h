// SPDX-License-Identifier: MIT
// The host variables: the one table of the variables the gauges read, and the store of their
// values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame/gauge.h"

namespace panel {

enum class VariableType : uint8_t {
  Number,  // a 64-bit float in the value place
  Flags,   // a 32-bit word in the first four bytes of the value place, the rest zero
};

struct VariableInfo {
  uint32_t id;
  std::string_view role;
  std::string_view unit;
  VariableType type;
  std::string_view readBy = {};    // the gauge and what of it reads the variable
  std::string_view positive = {};  // which way the gauge's formulas count it
  std::string_view together = {};  // what the simulator moves with it, which a script must too
  std::span<const uint32_t> movesWith = {};
};

// Every variable the gauges read, by id; the one place that knows their roles, units and types.
std::span<const VariableInfo> KnownVariables();
const VariableInfo* FindVariable(uint32_t id);

// A flag word as stored from any double: defined for NaN, infinities and out-of-range values.
uint32_t FlagWordFrom(double value);

// The values of the host variables. A variable holds a number; a flag variable holds a whole 32-bit
// word, so storing a number into it truncates toward zero (and NaN or an out-of-range value is 0).
// Each variable has a slot; a record that has been bound (at registration, or at install for an
// element's sources) keeps its slot in its host words, so refreshing it is an index, not a search.
class VariableStore {
 public:
  VariableStore();

  double Value(uint32_t id) const;
  void Set(uint32_t id, double value);
  VariableType TypeOf(uint32_t id) const;

  // Notes the record's slot in its host words; a record bound once is then filled by index.
  void Bind(HostVariable& record);
  // Writes the current value into a record's value place in the variable's own type, and gives
  // back that type.
  VariableType Fill(HostVariable& record) const {
    const Slot* slot = BoundSlot(record);
    const double value = slot ? slot->value : 0.0;
    if (slot && slot->type == VariableType::Flags) {
      SetVariableInteger(record, static_cast<int32_t>(FlagWordFrom(value)));
      return VariableType::Flags;
    }
    SetVariableNumber(record, value);
    return VariableType::Number;
  }

  // Every variable with a value, by id: the known ones and any other that was set.
  std::map<uint32_t, double> All() const;

 private:
  struct Slot {
    uint32_t id;
    VariableType type;
    bool listed;  // known, or set at least once
    double value;
  };
  // The slot of an id, made on first use; ids below kDirectIds are found without hashing.
  uint32_t SlotOf(uint32_t id);
  std::optional<uint32_t> FindSlot(uint32_t id) const;
  // A bound record carries its slot plus one, and its id as it was bound: a record whose id the
  // module changed since, or one the host never bound, is looked up by id.
  const Slot* BoundSlot(const HostVariable& record) const {
    const uint32_t slot = record.hostWords[0] - 1;
    if (slot < slots_.size() && record.hostWords[1] == record.id && slots_[slot].id == record.id)
      return &slots_[slot];
    return SlowSlot(record.id);
  }
  const Slot* SlowSlot(uint32_t id) const;

  static constexpr uint32_t kDirectIds = 512;
  static constexpr uint32_t kNoSlot = 0xFFFFFFFF;
  std::vector<Slot> slots_;
  std::vector<uint32_t> directSlots_;  // by id below kDirectIds; kNoSlot where none
  std::unordered_map<uint32_t, uint32_t> otherSlots_;
};

}  // namespace panel
