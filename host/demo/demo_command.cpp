// panelhost demo: the approach flown through the host, recorded as it goes.
#include "host/demo/demo_command.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <variant>

#include "host/core/error.h"
#include "host/core/named_block.h"
#include "host/core/panel.h"
#include "host/core/picture.h"
#include "host/core/script.h"
#include "host/demo/animation.h"
#include "host/demo/caption.h"
#include "host/demo/contact_sheet.h"
#include "host/demo/model_command.h"
#include "host/demo/moments.h"
#include "host/demo/progress.h"
#include "host/demo/transcript.h"

namespace panel::demo {
namespace {

// The attitude director opens ".\Sound\Vexo_Click1.wav" from the current folder when it is
// installed. A build tree keeps the file in its top folder, above the program's; when the current
// folder has none, the gauges are installed from the nearest folder above the program that has
// one. Returns the folder to go back to once they are, or nothing when it stayed.
std::optional<std::filesystem::path> EnterSoundFolder() {
  std::error_code error;
  if (std::filesystem::exists("Sound/Vexo_Click1.wav", error)) return std::nullopt;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  for (int up = 0; up < 4 && folder.has_parent_path(); ++up) {
    folder = folder.parent_path();
    if (std::filesystem::exists(folder / "Sound/Vexo_Click1.wav", error)) {
      std::filesystem::current_path(folder, error);
      if (!error) return here;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::filesystem::path Absolute(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute;
}

void WriteFile(const std::filesystem::path& file, const auto& writer) {
  std::ofstream out(file, std::ios::binary);
  if (!out) throw Error(file.string() + ": cannot write");
  writer(out);
  if (!out.flush()) throw Error(file.string() + ": writing failed");
}

// Everything the demo keeps of the flight, looked at after every pass: the transcript, the key
// moments with their pictures, the animation's frames and the progress bar.
class Recorder {
 public:
  Recorder(const DemoOptions& options, Panel& panel, uint64_t totalPasses, std::ostream& errors)
      : options_(options),
        captions_(16),
        progress_(errors, ::isatty(STDERR_FILENO) != 0, totalPasses, "flying the approach") {
    framePasses_ = std::max<int64_t>(
        1, std::llround(options.speedUp / options.framesPerSecond * panel.PassesPerSecond()));
  }

  void AfterPass(Panel& panel) {
    const size_t before = transcript_.Lines().size();
    transcript_.Observe(panel);
    std::optional<Framebuffer> picture;
    auto drawn = [&]() -> const Framebuffer& {
      if (!picture) picture = panel.PanelPicture();
      return *picture;
    };
    for (size_t i = before; i < transcript_.Lines().size(); ++i) {
      if (auto caption = moments_.Caption(transcript_.Lines()[i])) Note(panel, *caption, drawn());
    }
    if (!reversed_ && panel.Variables().Value(variable::kThrottles[0]) < -1000.0) {
      reversed_ = true;
      Note(panel, "Reverse thrust on the runway", drawn());
    }
    if (++passes_ % framePasses_ == 1 || framePasses_ == 1) AddFrame(panel, drawn());
    if (options_.progress) progress_.Update(passes_, PanelClock(panel.Time()) + " of panel time");
  }

  void Finish() { progress_.Finish(); }
  const Transcript& Lines() const { return transcript_; }
  const std::vector<Moment>& Moments() const { return momentList_; }
  CaptionWriter& Captions() { return captions_; }
  Animation* Film() const { return animation_.get(); }

 private:
  void Note(const Panel& panel, const std::string& caption, const Framebuffer& picture) {
    momentList_.push_back({panel.Time(), caption, picture});
    latest_ = caption;
  }

  // The panel with a strip beneath: panel time, the latest moment, the speed-up.
  void AddFrame(const Panel& panel, const Framebuffer& picture) {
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
    Framebuffer frame(width, height + kStrip, 0xFF1C1F24u);
    for (int32_t y = 0; y < std::min(height, picture.height); ++y) {
      const auto row = picture.pixels.begin() + static_cast<size_t>(y) * picture.width;
      std::copy(row, row + std::min(width, picture.width),
                frame.pixels.begin() + static_cast<size_t>(y) * width);
    }
    const int32_t top = height + (kStrip - captions_.LineHeight()) / 2;
    captions_.Draw(frame, 8, top, PanelClock(panel.Time()) + "   " + latest_, 0xF2F2F2);
    char speed[32];
    std::snprintf(speed, sizeof speed, "%gx speed", options_.speedUp);
    captions_.Draw(frame, frame.width - 8 - captions_.Width(speed), top, speed, 0x9FB3C8);
    animation_->Add(frame);
  }

  const DemoOptions& options_;
  CaptionWriter captions_;
  ProgressBar progress_;
  Transcript transcript_;
  MomentFinder moments_;
  std::vector<Moment> momentList_;
  std::unique_ptr<Animation> animation_;
  std::string latest_;
  int32_t animationWidth_ = 0;
  int32_t animationHeight_ = 0;
  int64_t framePasses_ = 1;
  uint64_t passes_ = 0;
  bool reversed_ = false;
};

// The passes a script runs before its line `end` (all of them by default), for the progress bar
// and to know when its last gauge is installed.
uint64_t PassesOf(const Script& script, double passesPerSecond, size_t end = SIZE_MAX) {
  double rate = passesPerSecond;
  uint64_t passes = 0;
  auto seconds = [&](double s) { return static_cast<uint64_t>(std::llround(s * rate)); };
  for (size_t i = 0; i < std::min(end, script.Lines().size()); ++i) {
    const ScriptLine& line = script.Lines()[i];
    if (auto* pass = std::get_if<command::Pass>(&line.command)) passes += pass->count;
    if (auto* wait = std::get_if<command::Wait>(&line.command)) passes += seconds(wait->seconds);
    if (auto* ramp = std::get_if<command::Ramp>(&line.command)) passes += seconds(ramp->seconds);
    if (std::holds_alternative<command::Click>(line.command)) passes += 1;
    if (auto* drag = std::get_if<command::Drag>(&line.command)) passes += drag->points.size();
    if (auto* change = std::get_if<command::Rate>(&line.command)) rate = change->passesPerSecond;
  }
  return passes;
}

}  // namespace

int RunDemo(const DemoOptions& options, std::ostream& out, std::ostream& errors) {
  try {
    const std::filesystem::path script =
        Absolute(options.script.empty() ? ShippedScript() : options.script);
    const std::filesystem::path folder = Absolute(options.outputFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder))
      throw Error(folder.string() + ": cannot make the output folder" +
                  (error ? " (" + error.message() + ")" : ""));
    const std::optional<std::filesystem::path> home = EnterSoundFolder();
    // The flight starts from a fresh shared block (director off, no selections): the demo's
    // panel keeps its block to itself unless the caller put it in a scope of their own.
    const std::string scope = "demo-" + std::to_string(::getpid());
    ::setenv("PANEL_SHARED_MEMORY_SCOPE", scope.c_str(), 0);

    Panel panel;
    // A demo without the block still flies; only its block lines are refused.
    try {
      panel.AttachBlock(NamedBlock::Open());
    } catch (const Error& error) {
      errors << "panelhost demo: " << error.what() << "\n";
    }
    const Script flight = Script::Load(script, panel, ModelScriptExtensions());
    Recorder recorder(options, panel, PassesOf(flight, panel.PassesPerSecond()), errors);
    panel.AddPassHooks({.before = {}, .after = [&](Panel& p) { recorder.AfterPass(p); }});
    // Once the script's last load line has installed its gauge, the script's own files (its png
    // lines) are the caller's again, relative to where it was called.
    size_t lastLoad = 0;
    for (size_t i = 0; i < flight.Lines().size(); ++i)
      if (std::holds_alternative<command::Load>(flight.Lines()[i].command)) lastLoad = i;
    const uint64_t installedAfter = PassesOf(flight, panel.PassesPerSecond(), lastLoad);
    bool returned = !home;
    uint64_t passed = 0;
    panel.AddPassHooks({.before =
                            [&](Panel&) {
                              if (returned || passed++ < installedAfter) return;
                              returned = true;
                              std::error_code ignored;
                              std::filesystem::current_path(*home, ignored);
                            },
                        .after = {}});

    int failed = 0;
    std::optional<std::string> stopped;  // why a line could not be carried out
    std::ostringstream failures;         // held until the bar is done, so neither breaks the other
    try {
      failed = flight.Run(panel, failures);
    } catch (const Error& failure) {
      stopped = failure.what();
    }
    recorder.Finish();
    errors << failures.str();
    if (stopped) errors << *stopped << "\n";
    // What was recorded is written whether or not the flight got to its end.

    const std::filesystem::path transcriptFile = folder / "transcript.txt";
    WriteFile(transcriptFile, [&](std::ostream& file) { recorder.Lines().Write(file); });
    const std::filesystem::path animationFile = folder / "approach.webp";
    if (recorder.Film()) recorder.Film()->Write(animationFile, 3.0);
    const std::filesystem::path sheetFile = folder / "moments.png";
    if (!recorder.Moments().empty()) {
      const std::string title = "Approach demo: " + std::to_string(recorder.Moments().size()) +
                                " key moments (panel time)";
      WritePng(ContactSheet(recorder.Moments(), title, 5, recorder.Captions()), sheetFile);
    }

    const char* outcome = stopped ? ", then stopped" : failed ? "" : ", every expectation held";
    out << "demo: " << PanelClock(panel.Time()) << " of panel time flown from " << script.string()
        << outcome << "\n";
    if (recorder.Film())
      out << "  animation    " << animationFile.string() << "  (" << recorder.Film()->Frames()
          << " frames, " << options.framesPerSecond << " per second, " << options.speedUp
          << "x speed)\n";
    if (!recorder.Moments().empty())
      out << "  key moments  " << sheetFile.string() << "  (" << recorder.Moments().size()
          << " moments)\n";
    out << "  transcript   " << transcriptFile.string() << "  (" << recorder.Lines().Lines().size()
        << " changes)\n";
    // The switches click through the audio device; say so when there was none to hear them.
    out << "  clicks       " << panel.Sound().plays << " played";
    for (const ShownMessage& message : panel.Messages()) {
      std::string text = message.caption + ": " + message.text;
      std::replace(text.begin(), text.end(), '\n', ' ');
      text.erase(text.find_last_not_of(' ') + 1);
      out << "; the instrument said \"" << text << "\"";
    }
    out << "\n";
    if (failed) errors << failed << " expectation(s) of " << script.string() << " failed\n";
    out << "demo written to " << folder.string() << "\n";
    return stopped ? 2 : failed ? 1 : 0;
  } catch (const Error& failure) {
    errors << failure.what() << "\n";
    return 2;
  }
}

}  // namespace panel::demo
