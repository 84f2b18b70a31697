// SPDX-License-Identifier: MIT
// Playing a panel script one pass at a time, handing the panel back and forth with the window.
#include "host/viewer/script_player.h"

#include <ostream>
#include <streambuf>

#include "host/core/error.h"
#include "host/core/stop_signal.h"

namespace panel::viewer {

namespace {

// Thrown from the pass hook to unwind a script that is stopped; never leaves the worker.
struct StopScript {};

}  // namespace

// Failed expectations land in the report as the script writes them, so they show while it plays;
// a script played through also hands them on to its front end's stream at once.
class ScriptPlayer::ReportSink final : public std::streambuf {
 public:
  explicit ReportSink(ScriptPlayer& player, std::ostream* echo = nullptr)
      : player_(player), echo_(echo) {}

 protected:
  // No buffer is set up, so single characters arrive here and go on as text of length 1. An eof
  // carries no character and is answered with success.
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char character = static_cast<char>(c);
    xsputn(&character, 1);
    return c;
  }
  // Takes the player's mutex, which is not recursive, so nothing may write to this sink while
  // holding it. The echo is written after the lock is released, so a slow stream does not hold up
  // State() or Report().
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    {
      std::lock_guard lock(player_.mutex_);
      player_.report_.append(text, static_cast<size_t>(count));
    }
    if (echo_) echo_->write(text, count);
    return count;
  }
  int sync() override { return echo_ && !echo_->flush() ? -1 : 0; }

 private:
  ScriptPlayer& player_;
  std::ostream* echo_;
};

ScriptPlayer::ScriptPlayer(Panel& panel)
    : panel_(panel), windowThread_(std::this_thread::get_id()) {
  // The hook captures this player, so the panel must make no pass once the player is gone. The
  // thread that builds the player is remembered as the window's.
  panel_.AddPassHooks({.before = [this](Panel&) { BeforePass(); }, .after = {}});
}

ScriptPlayer::~ScriptPlayer() { Stop(); }

void ScriptPlayer::Start(const std::filesystem::path& file, const ScriptExtensions& extensions,
                         const std::filesystem::path& outputs) {
  Stop();
  // Loaded before any state is touched: a bad line throws here with the earlier script's report
  // and status still readable, though that script has been stopped.
  auto script = std::make_shared<const Script>(Script::Load(file, panel_, extensions, outputs));
  std::unique_lock lock(mutex_);
  TakeUp(file, script);
  // Set before the thread exists, so that the wait below cannot take the script for one already
  // back at a pass. It returns when the script reaches its first pass or ends without one.
  running_ = true;
  granted_ = false;
  stopping_ = false;
  worker_ = std::thread([this, script] { Worker(script); });
  WaitWhileRunning(lock);
}

void ScriptPlayer::TakeUp(const std::filesystem::path& file, std::shared_ptr<const Script> script) {
  file_ = file;
  script_ = std::move(script);
  report_.clear();
  failed_ = 0;
  passes_ = 0;
  status_ = Status::Playing;
}

int ScriptPlayer::PlayThrough(const std::filesystem::path& file, const ScriptExtensions& extensions,
                              const std::filesystem::path& outputs, std::ostream& failures,
                              const Loaded& loaded) {
  Stop();
  auto script = std::make_shared<const Script>(Script::Load(file, panel_, extensions, outputs));
  {
    std::lock_guard lock(mutex_);
    TakeUp(file, script);
    scriptThread_ = std::this_thread::get_id();
    // With this set BeforePass just counts. Waiting for a grant here would hang, as the thread
    // that would give it is the one playing.
    through_ = true;
  }
  ReportSink sink(*this, &failures);
  std::ostream reported(&sink);
  auto end = [this](Status status, int failed) {
    std::lock_guard lock(mutex_);
    through_ = false;
    scriptThread_ = {};
    failed_ = failed;
    status_ = status;
  };
  try {
    if (loaded) loaded(*script, panel_);
    const int failed = script->Run(panel_, reported);
    end(failed > 0 ? Status::Failed : Status::Finished, failed);
    return failed;
  } catch (const Error& error) {
    {
      std::lock_guard lock(mutex_);
      // Added to the report directly and not through the sink, so the error does not also appear
      // on `failures`; the caller gets it by the rethrow.
      report_ += error.what();
      report_ += "\n";
    }
    end(Status::Failed, 0);
    throw;
  } catch (const Interrupted&) {
    end(Status::Stopped, 0);
    throw;
  } catch (...) {
    end(Status::Failed, 0);
    throw;
  }
}

bool ScriptPlayer::Pass() {
  std::unique_lock lock(mutex_);
  if (status_ != Status::Playing) return false;
  // One grant covers one pass and the lines after it, up to the next pass or the end. True
  // therefore means the pass has been made, even when the script ended in this turn.
  granted_ = true;
  running_ = true;
  changed_.notify_all();
  WaitWhileRunning(lock);
  return true;
}

void ScriptPlayer::Stop() {
  {
    std::unique_lock lock(mutex_);
    if (!worker_.joinable()) return;
    if (status_ == Status::Playing) {
      // The script is woken as if granted a pass, but BeforePass sees stopping_ and throws. The
      // wait goes on answering handed work until the script has unwound. A script that ended by
      // itself needs just the join.
      stopping_ = true;
      granted_ = true;
      running_ = true;
      changed_.notify_all();
      WaitWhileRunning(lock);
    }
  }
  worker_.join();
}

ScriptPlayer::Status ScriptPlayer::State() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::string ScriptPlayer::Report() const {
  std::lock_guard lock(mutex_);
  return report_;
}

int ScriptPlayer::FailedExpectations() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

std::vector<std::filesystem::path> ScriptPlayer::Outputs() const {
  std::lock_guard lock(mutex_);
  if (!script_) return {};
  return script_->Outputs();
}

uint64_t ScriptPlayer::PassesPlayed() const {
  std::lock_guard lock(mutex_);
  return passes_;
}

int ScriptPlayer::OnWindowThread(const std::function<int()>& work) {
  if (std::this_thread::get_id() == windowThread_) return work();
  std::unique_lock lock(mutex_);
  // A pointer to the caller's function is enough, since the caller stays blocked here until the
  // result is in. The old result is cleared first, or it would be taken for the new answer.
  handedWork_ = &work;
  handedResult_.reset();
  changed_.notify_all();
  changed_.wait(lock, [this] { return handedResult_.has_value(); });
  handedWork_ = nullptr;
  return *handedResult_;
}

void ScriptPlayer::WaitWhileRunning(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    changed_.wait(lock, [this] { return !running_ || (handedWork_ && !handedResult_); });
    if (!running_) return;
    const std::function<int()>* work = handedWork_;
    // The work runs unlocked, so it may itself ask for State() or Report() without deadlock.
    lock.unlock();
    const int result = (*work)();
    lock.lock();
    handedResult_ = result;
    changed_.notify_all();
  }
}

void ScriptPlayer::BeforePass() {
  std::unique_lock lock(mutex_);
  // Passes made with no script playing, or from another thread, go through unhindered.
  if (status_ != Status::Playing || std::this_thread::get_id() != scriptThread_) return;
  if (through_) {
    ++passes_;
    return;
  }
  // Hands the panel back to the window's thread before sleeping; Pass or Stop wakes this thread
  // again.
  running_ = false;
  changed_.notify_all();
  changed_.wait(lock, [this] { return granted_; });
  granted_ = false;
  // Thrown before the count, so a stopped script's last, unmade pass is not in PassesPlayed.
  if (stopping_) throw StopScript{};
  ++passes_;
}

void ScriptPlayer::Worker(std::shared_ptr<const Script> script) {
  {
    std::lock_guard lock(mutex_);
    scriptThread_ = std::this_thread::get_id();
  }
  ReportSink sink(*this);
  std::ostream failures(&sink);
  Status end = Status::Finished;
  int failed = 0;
  try {
    failed = script->Run(panel_, failures);
    if (failed > 0) end = Status::Failed;
  } catch (const StopScript&) {
    end = Status::Stopped;
  } catch (const std::exception& error) {
    // Written before the lock below is taken, because the sink locks the same mutex.
    failures << error.what() << "\n";
    end = Status::Failed;
  }
  std::lock_guard lock(mutex_);
  failed_ = failed;
  status_ = end;
  running_ = false;
  changed_.notify_all();
}

}  // namespace panel::viewer
