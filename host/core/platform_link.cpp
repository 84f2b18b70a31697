// SPDX-License-Identifier: MIT
// Routing the platform layer's message boxes to the panel, and reading its sound counters.
#include "host/core/platform_link.h"

#include <cstdio>
#include <utility>
#include <vector>

#if PANEL_HAVE_PLATFORM_HOOKS
#include "platform/posix/host_hooks.h"
#elif defined(_WIN32)
#include "host/core/intercepts_win32.h"
#endif

namespace panel {

int PresentOnStderr(const ShownMessage& message) {
  std::string text;
  for (char c : message.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
  std::fprintf(stderr, "%s: %s\n", message.caption.c_str(), text.c_str());
  return 1;
}

void SetModuleFolder(const std::filesystem::path& folder) {
#if PANEL_HAVE_PLATFORM_HOOKS
  platform::SetModuleFolder(folder.string());
#elif defined(_WIN32)
  SetInterceptedModuleFolder(folder);
#else
  (void)folder;
#endif
}

void UseSilentAudio(bool silent) {
#if PANEL_HAVE_PLATFORM_HOOKS
  platform::SetSilentAudio(silent);
#else
  (void)silent;
#endif
}

std::string SharedMemoryScopeProblem() {
#if PANEL_HAVE_PLATFORM_HOOKS
  return platform::SharedMemoryScopeProblem();
#else
  return "";
#endif
}

#if PANEL_HAVE_PLATFORM_HOOKS
namespace {

// The presenter is one per process; the newest living panel's link receives the messages (the
// panel whose modules run is the newest in every front end).
std::vector<std::pair<const PlatformLink*, std::function<int(const ShownMessage&)>>>& Links() {
  static std::vector<std::pair<const PlatformLink*, std::function<int(const ShownMessage&)>>> links;
  return links;
}

}  // namespace

PlatformLink::PlatformLink(std::function<int(const ShownMessage&)> record) {
  platform::ResetSoundCounters();
  if (Links().empty())
    platform::SetMessagePresenter([](const platform::MessageBoxRequest& box) {
      return Links().back().second({box.caption, box.text, box.style});
    });
  Links().emplace_back(this, std::move(record));
}

PlatformLink::~PlatformLink() {
  std::erase_if(Links(), [this](const auto& link) { return link.first == this; });
  if (Links().empty()) platform::SetMessagePresenter({});
}

bool PlatformLink::Available() { return true; }

SoundCounts PlatformLink::Sound() const {
  const platform::SoundCounters counters = platform::ReadSoundCounters();
  return {counters.plays, counters.rewinds};
}

double PlatformLink::SoundLeft() const { return platform::SecondsOfSoundLeft(); }
#elif !defined( \
    _WIN32)  // Windows modules are reached through their imports: platform_link_win32.cpp
PlatformLink::PlatformLink(std::function<int(const ShownMessage&)>) {}
PlatformLink::~PlatformLink() = default;
bool PlatformLink::Available() { return false; }
SoundCounts PlatformLink::Sound() const { return {}; }
double PlatformLink::SoundLeft() const { return 0; }
#endif

}  // namespace panel
