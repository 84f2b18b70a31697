// SPDX-License-Identifier: MIT
// Xvfb, the viewer process, xdotool and import for the window tests.
#include "x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "host/core/picture.h"

// Runs the X server, the command line tools and the viewer as child processes with posix_spawn and
// talks to them over pipes. An XDisplay comes first: the number its server reports becomes the
// DISPLAY handed to tools and, unless the caller overrides it, to the viewer. A ViewerProcess then
// takes command lines on one pipe and answers on another, with unread bytes kept in pending_
// between calls. WaitReady has to succeed before WindowOrigin, because it stores the window id
// that the latter looks up. Exits are collected through WaitExit or Running, and ended_ keeps a
// collected process from being waited for or signalled again.
extern char** environ;

namespace panel::test {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr const char* kImport = "/usr/bin/import";
constexpr const char* kXprop = "/usr/bin/xprop";
constexpr const char* kXwininfo = "/usr/bin/xwininfo";

// The pointers lead into the strings' own buffers, so the vector passed in must stay alive and
// unchanged until posix_spawn returns. The closing nullptr marks the end of the list, as argv and
// envp require.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Inherited variables named in the changes are dropped first, so no name appears twice. An empty
// value therefore removes a variable: {"WAYLAND_DISPLAY", ""} leaves the child without one.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    const std::string entry = *variable;
    const std::string name = entry.substr(0, entry.find('='));
    if (!changes.contains(name)) environment.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) environment.push_back(name + "=" + value);
  return environment;
}

// Reads what is there within the timeout; false at end of file or when nothing came.
bool ReadSome(int fd, std::string& into, int timeoutMs) {
  pollfd ready{fd, POLLIN, 0};
  // A closed writing end also wakes poll; read then returns 0, which is how end of file becomes
  // false. The timeout covers this one call, so a loop around it can last longer in total.
  if (poll(&ready, 1, timeoutMs) <= 0) return false;
  char buffer[65536];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count <= 0) return false;
  into.append(buffer, static_cast<size_t>(count));
  return true;
}

// Returns the exit code, 128 plus the signal number for a killed process (SIGKILL, 9, gives 137),
// -1 when waitpid fails, and -2 when time runs out. Except after -2, the pid must not be used
// again, since the process has been reaped or was not ours to wait for. The first check comes
// before the deadline test, so even a zero timeout notices a finished process.
int WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= end) return -2;
    struct timespec pause {
      0, 20'000'000
    };
    nanosleep(&pause, nullptr);
  }
}

void Stop(pid_t pid) {
  // kill with 0 or a negative pid would signal a whole group of processes, so a pid that was never
  // set must stop here.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitExit(pid, std::chrono::seconds(5)) == -2) {
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught; this second wait reaps the process so it does not stay a zombie.
    WaitExit(pid, std::chrono::seconds(5));
  }
}

}  // namespace

std::optional<std::string> MissingXTools() {
  for (const char* tool : {kXvfb, kXdotool, kImport, kXprop, kXwininfo})
    if (access(tool, X_OK) != 0)
      return std::string(tool) +
             " is not installed (Debian packages xvfb, xdotool, imagemagick, "
             "x11-utils)";
  // Without X's own fonts the modules' message boxes cannot be drawn.
  if (!std::filesystem::exists("/usr/share/fonts/X11/misc/fonts.dir"))
    return "X fonts are not installed (Debian package xfonts-base)";
  return std::nullopt;
}

XDisplay::XDisplay(const std::string& screen) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = {
      kXvfb, "-screen", "0", screen, "-nolisten", "tcp", "-displayfd", std::to_string(pipeFds[1])};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The server inherits the writing end under its own number, the one given to -displayfd, and has
  // no use for the reading end.
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args = Pointers(argv);
  const int spawned = posix_spawn(&pid_, kXvfb, &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy closed, a server that exits early gives end of file at once, and the
  // loop below need not sit out its 10 seconds.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    throw std::runtime_error("cannot start Xvfb");
  }
  std::string number;
  // The number may arrive in pieces; only the newline shows that it is complete.
  while (number.find('\n') == std::string::npos && ReadSome(pipeFds[0], number, 10'000)) {
  }
  close(pipeFds[0]);
  if (number.find('\n') == std::string::npos) {
    // A throwing constructor runs no destructor, so the server has to be stopped here.
    Stop(pid_);
    throw std::runtime_error("Xvfb did not tell its display number");
  }
  // stoi stops at the newline: "99\n" gives 99, and Name() then returns ":99".
  number_ = std::stoi(number);
}

XDisplay::~XDisplay() { Stop(pid_); }

// The command's first element must be the path of the program, as posix_spawn does not search
// PATH. A tool that cannot be started yields exitCode -1 and empty output instead of an exception.
ToolResult XDisplay::Tool(const std::vector<std::string>& command) const {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = command;
  std::vector<std::string> environment = Environment({{"DISPLAY", Name()}});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> env = Pointers(environment);
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  ToolResult result;
  if (spawned != 0) {
    close(pipeFds[0]);
    return result;
  }
  // Output is drained before waiting for the exit: a tool that fills the pipe would block on
  // writing and never finish.
  while (ReadSome(pipeFds[0], result.out, 600'000)) {
  }
  close(pipeFds[0]);
  result.exitCode = WaitExit(child, std::chrono::seconds(600));
  // The result keeps -2 after the stop, so callers can tell a timeout from a tool's own exit code.
  if (result.exitCode == -2) Stop(child);
  return result;
}

Framebuffer XDisplay::Screenshot(const std::filesystem::path& folder) const {
  const std::filesystem::path file = folder / "display.png";
  const ToolResult shot = Tool({kImport, "-window", "root", file.string()});
  if (shot.exitCode != 0) throw std::runtime_error("import -window root failed");
  return ReadPng(file);
}

ViewerProcess::ViewerProcess(const XDisplay& display, const std::vector<std::string>& arguments,
                             const std::filesystem::path& folder,
                             const std::filesystem::path& errors,
                             const std::map<std::string, std::string>& environment, bool control) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = {kPanelhost.string(), "view"};
  if (control) argv.push_back("--control");
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::map<std::string, std::string> changes = {
      {"DISPLAY", display.Name()},
      {"WAYLAND_DISPLAY", ""},
      {"SDL_VIDEODRIVER", "x11"},
      {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
      {"SDL_RENDER_DRIVER", "software"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"PANEL_GAUGE_PATH", kGaugeDir.string()},
  };
  // The caller's values come last and win over the defaults above; an empty one removes the
  // variable.
  for (const auto& [name, value] : environment) changes[name] = value;
  std::vector<std::string> env = Environment(changes);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  // File actions run in order, so a relative errors path is resolved before the change into
  // folder.
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  const int spawned =
      posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  // Once the parent's copy is closed, ReadLine meets end of file when the viewer exits.
  close(fromChild[1]);
  input_ = toChild[1];
  output_ = fromChild[0];
  if (spawned != 0) throw std::runtime_error("cannot start panelhost view");
  // Tools started later must not inherit these ends. A tool holding a copy of input_ would keep
  // the viewer from seeing end of file after CloseInput.
  fcntl(input_, F_SETFD, FD_CLOEXEC);
  fcntl(output_, F_SETFD, FD_CLOEXEC);
}

ViewerProcess::~ViewerProcess() {
  if (!ended_) Quit();
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
}

std::optional<std::string> ViewerProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered lines are served before the clock is looked at. If pending_ is "ok 1 2\nok", the
    // call returns "ok 1 2" and keeps "ok", which the next read completes; a partial line also
    // survives a timeout.
    const size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(output_, pending_, static_cast<int>(left.count())))
      return std::nullopt;
  }
}

// The next line read counts as the answer, so earlier output must have been consumed first.
// Failures come back as text starting with "no answer", not as exceptions.
std::string ViewerProcess::Ask(const std::string& command) {
  const std::string line = command + "\n";
  if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    return "no answer: the viewer's input is closed";
  return ReadLine().value_or("no answer to \"" + command + "\"");
}

unsigned long ViewerProcess::WaitReady(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    const auto line = ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now()));
    if (!line) break;
    // Other lines before this one are read and discarded. The prefix has 13 characters, so "ready
    // window=4194307" yields 4194307.
    if (line->starts_with("ready window=")) {
      window_ = std::stoul(line->substr(13));
      return window_;
    }
  }
  return 0;
}

GaugePoint ViewerProcess::WindowOrigin(const XDisplay& display) const {
  const ToolResult geometry =
      display.Tool({kXdotool, "getwindowgeometry", "--shell", std::to_string(window_)});
  // A coordinate missing from the tool's output stays 0, so a failed lookup looks like the top
  // left corner.
  GaugePoint origin{0, 0};
  std::istringstream lines(geometry.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("X=")) origin.x = std::stoi(line.substr(2));
    if (line.starts_with("Y=")) origin.y = std::stoi(line.substr(2));
  }
  return origin;
}

GaugePoint ViewerProcess::Where(const std::string& gauge, int x, int y) {
  const std::string answer =
      Ask("where " + gauge + " " + std::to_string(x) + " " + std::to_string(y));
  GaugePoint point{-1, -1};
  // Both numbers must be read: "ok 120 45" gives {120, 45}, while an error line or Ask's own
  // failure text ends up in the exception.
  if (std::sscanf(answer.c_str(), "ok %d %d", &point.x, &point.y) != 2)
    throw std::runtime_error("where " + gauge + ": " + answer);
  return point;
}

bool ViewerProcess::Running() {
  if (ended_) return false;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    // waitpid has just reaped the process, so its code is kept here for later calls to Quit,
    // Signal or CloseInput.
    ended_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

int ViewerProcess::Quit() {
  if (ended_) return exitCode_;
  const std::string line = "quit\n";
  if (write(input_, line.data(), line.size()) < 0) {
    // The channel is gone; the exit below tells what happened.
  }
  // After CloseInput the write above fails on descriptor -1, and this simply waits for the exit.
  exitCode_ = WaitExit(pid_, std::chrono::seconds(600));
  if (exitCode_ == -2) {
    Stop(pid_);
    exitCode_ = -1;
  }
  ended_ = true;
  return exitCode_;
}

int ViewerProcess::CloseInput(std::chrono::milliseconds timeout) {
  if (ended_) return exitCode_;
  close(input_);
  input_ = -1;
  const int code = WaitExit(pid_, timeout);
  // On a timeout ended_ stays false, so the caller may wait again, send a signal or leave the
  // ending to the destructor.
  if (code != -2) {
    ended_ = true;
    exitCode_ = code;
  }
  return code;
}

int ViewerProcess::Terminate(std::chrono::milliseconds timeout) { return Signal(SIGTERM, timeout); }

// A viewer that dies of the signal itself reports 128 plus its number, 143 for SIGTERM; one that
// handles it reports its own exit code.
int ViewerProcess::Signal(int signal, std::chrono::milliseconds timeout) {
  if (ended_) return exitCode_;
  kill(pid_, signal);
  const int code = WaitExit(pid_, timeout);
  if (code != -2) {
    ended_ = true;
    exitCode_ = code;
  }
  return code;
}

}  // namespace panel::test
