// SPDX-License-Identifier: MIT
// panelhost demo: the approach flown through the host, recorded as it goes.
#include "host/demo/demo_command.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <variant>

#include "host/core/error.h"
#include "host/core/panel.h"
#include "host/core/picture.h"
#include "host/core/replace_file.h"
#include "host/core/script.h"
#include "host/core/zlib_library.h"
#include "host/demo/contact_sheet.h"
#include "host/demo/model_command.h"
#include "host/demo/recorder.h"
#include "host/demo/shipped_script.h"
#include "host/demo/webp_library.h"
#include "host/viewer/session.h"

namespace panel::demo {
namespace {

// Flies a script through a Panel while a Recorder gathers transcript, film and key moments, then
// writes them out and reports on them. The script is loaded first, because PassesOf needs its
// lines to size the progress bar that the Recorder is built with. A MomentBook is shared by the
// script's extensions and the Recorder. Failed expectations and an Error during the flight are
// kept until the recording is finished, so the files are still written and the exit code is
// settled last.
std::filesystem::path Absolute(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute;
}

// The whole text is built in memory first, so if the writer throws, ReplaceFile is not reached and
// the file stays as it was.
void WriteFile(const std::filesystem::path& file, const auto& writer) {
  std::ostringstream text;
  writer(text);
  ReplaceFile(file, text.str());
}

// The passes a script runs, for the progress bar.
uint64_t PassesOf(const Script& script, double passesPerSecond) {
  // The rate is tracked line by line, since a Rate command changes how many passes the later waits
  // and ramps take: 10 seconds are 180 passes at 18 a second but 360 after a change to 36.
  // Commands not listed below add nothing.
  double rate = passesPerSecond;
  uint64_t passes = 0;
  auto seconds = [&](double s) { return static_cast<uint64_t>(std::llround(s * rate)); };
  for (const ScriptLine& line : script.Lines()) {
    if (auto* pass = std::get_if<command::Pass>(&line.command)) passes += pass->count;
    if (auto* wait = std::get_if<command::Wait>(&line.command)) passes += seconds(wait->seconds);
    if (auto* ramp = std::get_if<command::Ramp>(&line.command)) passes += seconds(ramp->seconds);
    if (std::holds_alternative<command::Click>(line.command)) passes += 1;
    // A drag counts one pass for each of its points, as a click counts one.
    if (auto* drag = std::get_if<command::Drag>(&line.command)) passes += drag->points.size();
    if (auto* change = std::get_if<command::Rate>(&line.command)) rate = change->passesPerSecond;
  }
  return passes;
}

}  // namespace

int RunDemo(const DemoOptions& options, std::ostream& out, std::ostream& errors) {
#ifdef __GLIBC__
  // The encoder takes and frees a few MB for every frame: kept in the heap rather than mapped
  // and unmapped each time, they cost no page faults (a tenth of the demo's time on one core).
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
  try {
    const std::filesystem::path script =
        Absolute(options.script.empty() ? ShippedScript() : options.script);
    const std::filesystem::path folder = Absolute(options.outputFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder))
      throw Error(folder.string() + ": cannot make the output folder" +
                  (error ? " (" + error.message() + ")" : ""));
    // The libraries of the animation and of the thumbnails are opened before the flight rather
    // than missed during it.
    WebP();
    Zlib();
    // The session every front end drives, without a window: the script is played through by
    // the same player as panelhost run's. A demo without the block still flies; only its block
    // lines are refused.
    const std::unique_ptr<viewer::Session> session = viewer::Session::Headless(false);
    if (!session->BlockProblem().empty())
      errors << "panelhost demo: " << session->BlockProblem() << "\n";
    Panel& panel = session->Current();
    auto book = std::make_shared<MomentBook>();
    // Made once the whole script is checked, before its first line: sized from its passes.
    std::optional<Recorder> recorder;
    auto record = [&](const Script& flight, Panel&) {
      recorder.emplace(options, panel, PassesOf(flight, panel.PassesPerSecond()), errors, book);
      book->noteNow = [&](const std::string& caption) { recorder->NoteNow(panel, caption); };
      panel.AddPassHooks({.before = {}, .after = [&](Panel& p) { recorder->AfterPass(p); }});
    };

    int failed = 0;
    std::optional<std::string> stopped;  // why a line could not be carried out
    std::ostringstream failures;         // held until the bar is done, so neither breaks the other
    try {
      failed =
          session->RunScript(script, ModelScriptExtensions(nullptr, book), {}, failures, record);
    } catch (const Error& failure) {
      if (!recorder) throw;  // the script did not load: nothing was flown
      stopped = failure.what();
    }
    recorder->Finish();
    errors << failures.str();
    if (stopped) errors << *stopped << "\n";
    // What was recorded is written whether or not the flight got to its end.

    const std::filesystem::path transcriptFile = folder / "transcript.txt";
    WriteFile(transcriptFile, [&](std::ostream& file) { recorder->Lines().Write(file); });
    const std::filesystem::path animationFile = folder / "approach.webp";
    if (recorder->Film()) recorder->Film()->Write(animationFile, 3.0);
    const std::filesystem::path sheetFile = folder / "moments.png";
    if (!recorder->Moments().empty()) {
      const std::string title = (book->Title().empty() ? script.stem().string() : book->Title()) +
                                ": " + std::to_string(recorder->Moments().size()) +
                                " key moments (panel time)";
      const Framebuffer sheet = ContactSheet(recorder->Moments(), title, 5, recorder->Captions());
      recorder->DropThumbnails();  // the sheet holds them now
      WritePng(sheet, sheetFile, PngRows::Unfiltered);
    }

    const char* outcome = stopped ? ", then stopped" : failed ? "" : ", every expectation held";
    out << "demo: " << PanelClock(panel.Time()) << " of panel time flown from " << script.string()
        << outcome << "\n";
    if (recorder->Film())
      out << "  animation    " << animationFile.string() << "  (" << recorder->Film()->Frames()
          << " frames, " << options.framesPerSecond << " a second, " << options.speedUp
          << "x speed)\n";
    if (!recorder->Moments().empty())
      out << "  key moments  " << sheetFile.string() << "  (" << recorder->Moments().size()
          << " moments)\n";
    else
      out << "  key moments  none: the script names none (a `moment \"CAPTION\"` line makes "
             "one), so no contact sheet\n";
    out << "  transcript   " << transcriptFile.string() << "  (" << recorder->Lines().Lines().size()
        << " changes)\n";
    // The switches click through the audio device; say so when there was none to hear them.
    // A click that comes while the last one still sounds restarts it.
    out << "  clicks       " << panel.Sound().plays << " played, " << panel.Sound().rewinds
        << " restarted while still sounding";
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
