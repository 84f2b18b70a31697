// SPDX-License-Identifier: MIT
// What the demo keeps of a flight, looked at after every pass.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "host/core/kept_panel.h"
#include "host/core/panel.h"
#include "host/demo/animation.h"
#include "host/demo/caption.h"
#include "host/demo/demo_options.h"
#include "host/demo/moment_command.h"
#include "host/demo/moments.h"
#include "host/demo/progress.h"
#include "host/demo/transcript.h"

namespace panel::demo {

// The transcript, the key moments with their pictures, the animation's frames and the progress
// bar, all fed by AfterPass.
class Recorder {
 public:
  // The moments are those the script's moment lines name, in `book`.
  Recorder(const DemoOptions& options, Panel& panel, uint64_t totalPasses, std::ostream& errors,
           std::shared_ptr<MomentBook> book);

  void AfterPass(Panel& panel);
  // A moment of the panel as last drawn.
  void NoteNow(Panel& panel, const std::string& caption);
  // Ends the progress bar; the frame buffers and kept pictures of the flight are let go, for
  // the contact sheet to be drawn in their room.
  void Finish();

  const Transcript& Lines() const { return transcript_; }
  const std::vector<Moment>& Moments() const { return momentList_; }
  // Lets the moments' thumbnails go once the contact sheet holds them.
  void DropThumbnails();
  CaptionWriter& Captions() { return captions_; }
  Animation* Film() const { return animation_.get(); }

 private:
  void Note(const Panel& panel, const std::string& caption, const Framebuffer& picture);
  void AddFrame(const Panel& panel, const Framebuffer& picture);

  const DemoOptions& options_;
  CaptionWriter captions_;
  ProgressBar progress_;
  Transcript transcript_;
  std::shared_ptr<MomentBook> book_;
  std::vector<Moment> momentList_;
  std::unique_ptr<Animation> animation_;
  KeptPanel view_;
  Framebuffer frame_;  // the next frame of the animation, drawn into a buffer the encoder gave back
  std::string latest_;
  int32_t animationWidth_ = 0;
  int32_t animationHeight_ = 0;
  int64_t framePasses_ = 1;
  uint64_t passes_ = 0;
};

}  // namespace panel::demo
