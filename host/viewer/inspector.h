// SPDX-License-Identifier: MIT
// The inspector beside the panel: clock, variables, shared block, element tree, script and log.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "host/viewer/session.h"

namespace panel::viewer {

// The inspector's column: beside the gauges in the gauge viewer, a window of its own beside a
// panel file's windows.
inline constexpr float kInspectorWidth = 480.0f;

// What the window lets the inspector and the keys change about the view itself.
struct ViewSettings {
  bool smooth = false;
  bool inspectorShown = true;
  bool helpShown = false;
  bool quit = false;
};

// Window-level work the inspector's buttons ask for.
struct InspectorActions {
  std::function<void()> screenshot;
  std::function<void()> playDemo;  // empty when the demo flight is not built in
};

class Inspector {
 public:
  explicit Inspector(std::string scriptPath = {});
  // Draws the inspector as a column at (left, 0) of the given size; `now` is the window clock.
  void Draw(Session& session, ViewSettings& view, const InspectorActions& actions, double now,
            float left, float width, float height);

 private:
  void DrawClock(Session& session, ViewSettings& view, const InspectorActions& actions, double now);
  void DrawScript(Session& session, const InspectorActions& actions);
  void DrawVariables(Session& session);
  void DrawBlock(Session& session);
  void DrawElements(Session& session);
  void DrawLog(Session& session);
  void DrawFeed(const feed::FeedStatus& status);

  std::array<char, 1024> scriptPath_{};
  std::array<char, 64> variableFilter_{};
  std::string scriptError_;
  size_t logSeen_ = 0;
};

// The keys and mouse actions, as a window of their own.
void DrawHelp(bool& shown);

// A banner across the top of the panel while the live feed is stale, inspector shown or not.
void DrawFeedBanner(const Session& session);

}  // namespace panel::viewer
