// The host variables: the one table of the variables the gauges read, and the store of their
// values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "frame/gauge.h"

namespace panel {

enum class VariableType {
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

// The values of the host variables. A variable holds a number; a flag variable holds a whole 32-bit
// word, so storing a number into it truncates toward zero (and NaN or an out-of-range value is 0).
class VariableStore {
 public:
  VariableStore();

  double Value(uint32_t id) const;
  void Set(uint32_t id, double value);
  VariableType TypeOf(uint32_t id) const;

  // Writes the current value into a record's value place in the variable's own type.
  void Fill(HostVariable& record) const;

  // Every variable with a value, by id: the known ones and any other that was set.
  const std::map<uint32_t, double>& All() const { return values_; }

 private:
  std::map<uint32_t, double> values_;
};

// A flag word as stored from any double: defined for NaN, infinities and out-of-range values.
uint32_t FlagWordFrom(double value);

}  // namespace panel
