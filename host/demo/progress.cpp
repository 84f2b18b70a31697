// SPDX-License-Identifier: MIT
// Drawing the progress bar: percent steps, in place on a terminal.
#include "host/demo/progress.h"

#include <algorithm>
#include <ostream>

namespace panel::demo {

// Turns a count of passes into a percentage and writes it as a labelled bar, only when the figure
// has moved far enough; a total of zero counts as one, which keeps the division valid.
ProgressBar::ProgressBar(std::ostream& out, bool terminal, uint64_t total, std::string label)
    : out_(out),
      terminal_(terminal),
      total_(std::max<uint64_t>(total, 1)),
      label_(std::move(label)) {}

void ProgressBar::Update(uint64_t done, const std::string& note) {
  const int percent = static_cast<int>(std::min<uint64_t>(100, done * 100 / total_));
  if (percent == shown_) return;
  // Off a terminal 24 after 0 is skipped and 25 is written. Since -1 / 25 is 0, the test of shown_
  // lets the first line out.
  if (!terminal_ && percent / 25 == shown_ / 25 && shown_ >= 0) return;
  shown_ = percent;
  constexpr int kWidth = 30;
  const int filled = percent * kWidth / 100;
  const std::string bar = std::string(filled, '#') + std::string(kWidth - filled, '.');
  // The escape code clears what a longer earlier note left behind.
  if (terminal_)
    out_ << "\r" << label_ << " [" << bar << "] " << percent << "%  " << note << "\x1b[K"
         << std::flush;
  else
    out_ << label_ << " [" << bar << "] " << percent << "%  " << note << "\n";
}

void ProgressBar::Finish() {
  if (finished_) return;
  finished_ = true;
  if (terminal_ && shown_ >= 0) out_ << "\n";
  out_ << std::flush;
}

}  // namespace panel::demo
