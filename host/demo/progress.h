// SPDX-License-Identifier: MIT
// A progress bar on the error stream while the demo flies.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace panel::demo {

class ProgressBar {
 public:
  // `total` passes make the whole; on a terminal the bar redraws in place, elsewhere a line is
  // written every quarter.
  ProgressBar(std::ostream& out, bool terminal, uint64_t total, std::string label);
  void Update(uint64_t done, const std::string& note);
  void Finish();

 private:
  std::ostream& out_;
  bool terminal_;
  uint64_t total_;
  std::string label_;
  int shown_ = -1;  // percent last shown
  bool finished_ = false;
};

}  // namespace panel::demo
