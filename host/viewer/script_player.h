// SPDX-License-Identifier: MIT
// A panel script played in the window at the panel's pace: the script's own passes are the panel's
// passes, so a `wait 10` takes ten seconds of panel time, pauses with the panel and steps with it.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/panel.h"
#include "host/core/script.h"

namespace panel::viewer {

// The script runs on a thread of its own, through the core's own script runner, but never at the
// same time as the window's thread: it is let through one pass at a time and the window waits
// while it runs, so module code still runs one call at a time. Anything the script's module calls
// need of the window (a message box) is handed to the window's thread and answered from there.
// A front end without a window plays a script through instead (PlayThrough): on its own thread,
// to its end, at the script's own times and as fast as the passes go.
class ScriptPlayer {
 public:
  enum class Status { Idle, Playing, Finished, Failed, Stopped };

  // Hooks into the panel's passes; the panel must outlive the player.
  explicit ScriptPlayer(Panel& panel);
  ~ScriptPlayer();  // stops a script that is still playing
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  // Checks the whole script (throws panel::Error "FILE:LINE: what" and plays nothing when a line is
  // bad), then runs its lines up to its first pass. A script already playing is stopped first.
  // The files its lines write go to `outputs` when given, else beside the script.
  void Start(const std::filesystem::path& file, const ScriptExtensions& extensions = {},
             const std::filesystem::path& outputs = {});
  // Checks the whole script as Start does, then plays it to its end on the calling thread, every
  // pass at once. Failed expectations and warnings go to the report and, as they happen, to
  // `failures`. Returns the number of failed expectations; a line that cannot be carried out
  // throws panel::Error "FILE:LINE: what" (the status is then Failed, the report ends with it),
  // and a stop signal's Interrupted passes through (Stopped). `loaded`, when given, is called
  // with the checked script and the panel before the first line runs (the demo sizes its
  // recorder from the script's passes and hooks it into the panel there); an Error it throws
  // ends the play as a line's does.
  using Loaded = std::function<void(const Script&, Panel&)>;
  int PlayThrough(const std::filesystem::path& file, const ScriptExtensions& extensions,
                  const std::filesystem::path& outputs, std::ostream& failures,
                  const Loaded& loaded = {});
  // Lets the playing script make its next pass and run on to the one after; false when no script
  // is playing.
  bool Pass();
  // Ends a playing script before its next pass.
  void Stop();

  Status State() const;
  bool Playing() const { return State() == Status::Playing; }
  const std::filesystem::path& File() const { return file_; }
  // The files the last script's lines write, in line order, each once.
  std::vector<std::filesystem::path> Outputs() const;
  // Failed expectations ("FILE:LINE: expected ..., got ...") and the error that ended it, if any.
  std::string Report() const;
  int FailedExpectations() const;
  uint64_t PassesPlayed() const;

  // Runs `work` on the window's thread: at once when called there, else handed over and waited
  // for (the window's thread is then waiting for the script and takes it up).
  int OnWindowThread(const std::function<int()>& work);

 private:
  void Worker(std::shared_ptr<const Script> script);
  void BeforePass();
  void WaitWhileRunning(std::unique_lock<std::mutex>& lock);
  // With the lock held: `script` (loaded from `file`) is the one playing, its report afresh.
  void TakeUp(const std::filesystem::path& file, std::shared_ptr<const Script> script);

  class ReportSink;

  Panel& panel_;
  const std::thread::id windowThread_;
  std::thread::id scriptThread_;
  std::filesystem::path file_;
  std::shared_ptr<const Script> script_;  // the last one started
  std::thread worker_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Status status_ = Status::Idle;
  bool running_ = false;  // the script's thread has the panel
  bool granted_ = false;  // the script may make its next pass
  bool stopping_ = false;
  bool through_ = false;  // played through on the window's thread: no pass waits
  std::string report_;
  int failed_ = 0;
  uint64_t passes_ = 0;
  const std::function<int()>* handedWork_ = nullptr;
  std::optional<int> handedResult_;
};

}  // namespace panel::viewer
