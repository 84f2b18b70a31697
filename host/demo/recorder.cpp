// SPDX-License-Identifier: MIT
// The demo's recorder: one look at the panel after every pass feeds every output.
#include "host/demo/recorder.h"

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/demo/contact_sheet.h"
#include "host/demo/flight_model.h"

namespace panel::demo {

Recorder::Recorder(const DemoOptions& options, Panel& panel, uint64_t totalPasses,
                   std::ostream& errors, std::shared_ptr<MomentBook> book)
    : options_(options),
      captions_(16),
      progress_(errors, ::isatty(STDERR_FILENO) != 0, totalPasses, "flying the approach"),
      book_(std::move(book)) {
  framePasses_ = std::max<int64_t>(
      1, std::llround(options.speedUp / options.framesPerSecond * panel.PassesPerSecond()));
}

void Recorder::AfterPass(Panel& panel) {
  const size_t before = transcript_.Lines().size();
  transcript_.Observe(panel);
  const Framebuffer* picture = nullptr;
  auto drawn = [&]() -> const Framebuffer& {
    if (!picture) {
      view_.Update(panel);
      picture = &view_.Picture();
    }
    return *picture;
  };
  const std::vector<TranscriptLine> changes(transcript_.Lines().begin() + before,
                                            transcript_.Lines().end());
  for (const std::string& caption : book_->Marked(changes, panel)) Note(panel, caption, drawn());
  if (++passes_ % framePasses_ == 1 || framePasses_ == 1) AddFrame(panel, drawn());
  if (options_.progress) progress_.Update(passes_, PanelClock(panel.Time()) + " of panel time");
}

void Recorder::Finish() {
  progress_.Finish();
  frame_ = Framebuffer();
  view_ = KeptPanel();
}

void Recorder::DropThumbnails() {
  for (Moment& moment : momentList_) moment.thumbnail = PackedPicture();
#ifdef __GLIBC__
  // The thumbnails lie among smaller blocks that stay: their pages go back only when asked for.
  ::malloc_trim(0);
#endif
}

void Recorder::NoteNow(Panel& panel, const std::string& caption) {
  view_.Update(panel);
  Note(panel, caption, view_.Picture());
}

void Recorder::Note(const Panel& panel, const std::string& caption, const Framebuffer& picture) {
  momentList_.push_back({panel.Time(), caption, Pack(Thumbnail(picture))});
  latest_ = caption;
}

// The panel with a strip beneath: panel time, the latest moment, the speed-up.
void Recorder::AddFrame(const Panel& panel, const Framebuffer& picture) {
  constexpr int32_t kStrip = 24;
  if (!animation_) {
    animationWidth_ = std::max(picture.width, 1);
    animationHeight_ = std::max(picture.height, 1) + kStrip;
    animation_ =
        std::make_unique<Animation>(animationWidth_, animationHeight_, options_.framesPerSecond);
  }
  // A script may place a gauge on the way: every frame keeps the first one's size, the panel
  // drawn from its top-left corner, cut or padded.
  const int32_t width = animationWidth_, height = animationHeight_ - kStrip;
  constexpr uint32_t kBackground = 0xFF1C1F24u;
  Framebuffer& frame = frame_;
  if (frame.width != width || frame.height != height + kStrip)
    frame = Framebuffer(width, height + kStrip, kBackground);
  // The panel's rows, the background beside them and in every row below.
  const int32_t shownWidth = std::min(width, picture.width);
  const int32_t shownHeight = std::min(height, picture.height);
  for (int32_t y = 0; y < shownHeight; ++y) {
    const auto row = picture.pixels.begin() + static_cast<size_t>(y) * picture.width;
    const auto to = frame.pixels.begin() + static_cast<size_t>(y) * width;
    std::copy(row, row + shownWidth, to);
    std::fill(to + shownWidth, to + width, kBackground);
  }
  std::fill(frame.pixels.begin() + static_cast<size_t>(shownHeight) * width, frame.pixels.end(),
            kBackground);
  const int32_t top = height + (kStrip - captions_.LineHeight()) / 2;
  captions_.Draw(frame, 8, top, PanelClock(panel.Time()) + "   " + latest_, 0xF2F2F2);
  char speed[32];
  std::snprintf(speed, sizeof speed, "%gx speed", options_.speedUp);
  captions_.Draw(frame, frame.width - 8 - captions_.Width(speed), top, speed, 0x9FB3C8);
  frame_ = animation_->Add(std::move(frame_));
}

}  // namespace panel::demo
