// SPDX-License-Identifier: MIT
// Counts the allocations made by this thread while a counter lives.
#pragma once

#include <cstddef>

namespace panel::testing {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  size_t Allocations() const;
};

}  // namespace panel::testing
