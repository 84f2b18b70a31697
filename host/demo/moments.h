// The key moments of the demo flight: which change of the gauges marks each, and its caption.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/demo/transcript.h"
#include "host/render/scene.h"

namespace panel::demo {

struct Moment {
  double time = 0;
  std::string caption;
  Framebuffer thumbnail;  // the panel as drawn at that pass, at the contact sheet's half size
};

// Names a moment when a transcript line is the first of its kind that marks one (the first
// "LOC*" of the lateral annunciator, the first outer-marker letter, ...), else nothing.
class MomentFinder {
 public:
  std::optional<std::string> Caption(const TranscriptLine& line);

 private:
  std::vector<bool> seen_;
};

}  // namespace panel::demo
