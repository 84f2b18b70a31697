// SPDX-License-Identifier: MIT
// The panel file, its bitmaps and the script, followed on disk.
#include "host/viewer/panel_follower.h"

#include <iostream>
#include <new>

#include "host/core/error.h"
#include "host/panels/panel_layout.h"
#include "host/viewer/session.h"

namespace panel::viewer {

// Keeps a running session in step with its files. Follow asks the watch what changed, reloads the
// panel file first and replays the script second, and reports each outcome on stderr. Watch then
// rebuilds the list of files from the session's present layout, which must therefore exist before
// the follower is made.
PanelFollower::PanelFollower(Session& session, std::filesystem::path script, std::string who)
    : session_(session), script_(std::move(script)), who_(std::move(who)) {
  Watch();
}

void PanelFollower::Watch() {
  std::vector<std::filesystem::path> files = {session_.PanelFile()};
  for (const panels::PanelWindow& window : session_.Layout()->Windows())
    if (!window.bitmap.empty()) files.push_back(window.bitmap);
  if (!script_.empty()) files.push_back(script_);
  watch_.Watch(files);
}

PanelFollower::Taken PanelFollower::Follow(const Accept& accept,
                                           std::chrono::steady_clock::time_point now,
                                           const std::function<void()>& takenUp) {
  Taken taken;
  if (now < nextLook_) return taken;
  nextLook_ = now + kFileLookEvery;
  const auto changed = watch_.Changed();
  if (changed.empty()) return taken;
  bool panelChanged = false, scriptChanged = false;
  // Whatever is not the script counts as the panel file, so a changed bitmap reloads the whole
  // layout.
  for (const auto& file : changed) (file == script_ ? scriptChanged : panelChanged) = true;
  const std::string panelFile = session_.PanelFile().string();
  if (panelChanged) {
    try {
      session_.ReloadPanelFile(accept);
      taken.panel = true;
      // The reload stopped the script: its lines pointed into the old layout.
      scriptChanged = !script_.empty();
      if (takenUp) takenUp();
      std::cerr << who_ << ": reloaded " << panelFile << "\n";
    } catch (const Error& error) {
      std::cerr << who_ << ": " << error.what() << "\n";
    } catch (const std::bad_alloc&) {
      std::cerr << who_ << ": " << panelFile << ": out of memory\n";
    }
  }
  if (scriptChanged) {
    // A try of its own: an edited script is played even when the panel file beside it has just
    // been refused.
    try {
      session_.PlayScript(script_);
      taken.script = true;
      std::cerr << who_ << ": playing " << script_.string() << " again\n";
    } catch (const Error& error) {
      std::cerr << who_ << ": " << error.what() << "\n";
    }
  }
  // The new layout may name other bitmaps, so the list is made afresh.
  Watch();
  return taken;
}

}  // namespace panel::viewer
