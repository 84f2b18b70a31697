// SPDX-License-Identifier: MIT
// A panel file followed on disk: the file, its windows' bitmaps and the playing script, looked at
// a few times a second, and what changed taken up onto the running session. Every front end of a
// panel file (view PANEL.cfg, serve PANEL.cfg) follows its file through this one.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "host/panels/viewer/file_watch.h"

namespace panel::panels {
class PanelLayout;
}

namespace panel::viewer {

class Session;

// How often the files are looked at.
inline constexpr std::chrono::milliseconds kFileLookEvery{400};

class PanelFollower {
 public:
  // `who` begins every line said on stderr ("panelhost view"); `script` is the script played from
  // the command line (empty for none), played again when it or the panel file changes.
  PanelFollower(Session& session, std::filesystem::path script, std::string who);

  // Asked of a panel file that loads before it is taken up: throws Error to refuse it, and the
  // panel keeps what it has.
  using Accept = std::function<void(const panels::PanelLayout&)>;
  struct Taken {
    bool panel = false;   // the panel file (or a bitmap of it) was read again and taken up
    bool script = false;  // the script plays again from its start
  };
  // Looks at the files once kFileLookEvery has passed since the last look. A panel file that no
  // longer loads, or that `accept` refuses, keeps the panel as it is and says why on stderr
  // ("WHO: FILE:LINE: what"); one taken up says "WHO: reloaded FILE". The script says
  // "WHO: playing SCRIPT again", or why it does not play.
  // `takenUp`, when given, is called once a reload is taken up and before it is said, so that
  // whoever reads the line finds the front end showing the new windows.
  Taken Follow(const Accept& accept, std::chrono::steady_clock::time_point now,
               const std::function<void()>& takenUp = {});

 private:
  void Watch();

  Session& session_;
  std::filesystem::path script_;
  std::string who_;
  panels::FileWatch watch_;
  std::chrono::steady_clock::time_point nextLook_{};
};

}  // namespace panel::viewer
