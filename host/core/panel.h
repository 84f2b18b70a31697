// SPDX-License-Identifier: MIT
// The panel: the loaded modules and their placed gauges, the host variables, the events sent, the
// clock and the shared block, behind the calls a front end makes (load, pass, mouse, picture).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/events.h"
#include "host/core/gauge.h"
#include "host/core/module_library.h"
#include "host/core/picture.h"
#include "host/core/platform_link.h"
#include "host/core/services.h"
#include "host/core/shared_block.h"
#include "host/core/variables.h"

namespace panel {

struct PanelOptions {
  double passesPerSecond = 18.0;
  bool recordServiceCalls = false;  // keep every service call (tests, tracing)
  std::vector<std::filesystem::path> gaugePath = GaugeSearchPath();
  // How a module's message box reaches the user; every one is also kept in Messages().
  MessagePresenter presentMessage = PresentOnStderr;
};

class Panel {
 public:
  explicit Panel(PanelOptions options = {});
  ~Panel();  // every gauge killed, then every module deinitialised and closed, newest first
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  // Opens a module by gauge name or path (once per file) and calls its init routine; no gauge is
  // installed yet. Throws Error naming the file.
  ModuleLibrary& Open(std::string_view nameOrPath);
  // Installs and initializes the module's gauge. Throws Error when it has no usable root image.
  Gauge& Place(ModuleLibrary& library);
  // Open and Place in one.
  Gauge& Load(std::string_view nameOrPath);
  // Kills a placed gauge; its module stays open and can be placed again.
  void Remove(Gauge& gauge);

  Gauge* FindGauge(std::string_view gaugeName) const;
  std::vector<Gauge*> Gauges() const;  // in load order

  // One pass: update, generate and draw every placed gauge; advances panel time by one frame.
  void Pass();
  // Work a front end adds to every pass: `before` ahead of the gauges' update (a flight model
  // feeding the variables), `after` once every gauge is drawn and the clock has advanced
  // (recorders). Either may be empty; hooks run in the order they were added.
  struct PassHooks {
    std::function<void(Panel&)> before;
    std::function<void(Panel&)> after;
  };
  void AddPassHooks(PassHooks hooks) { passHooks_.push_back(std::move(hooks)); }
  uint64_t Passes() const { return passes_; }
  double Time() const { return time_; }
  double PassesPerSecond() const { return options_.passesPerSecond; }
  void SetPassesPerSecond(double rate);

  // Mouse actions; each calls at most the handlers that the areas dispatch to and no pass.
  // Click: the first child area with LeftClick at the point. ClickArea: that area, at its centre.
  // Drag: the area hit by the first point gets LeftDrag for every point, also those that leave it,
  // as a held button does.
  bool Click(Gauge& gauge, GaugePoint point);
  bool ClickArea(Gauge& gauge, MouseArea& area);
  bool DragTo(Gauge& gauge, MouseArea& area, GaugePoint point);

  VariableStore& Variables() { return variables_; }
  const VariableStore& Variables() const { return variables_; }
  const std::vector<SentEvent>& Events() const { return events_; }
  const std::vector<ShownMessage>& Messages() const { return messages_; }
  void AddMessage(ShownMessage message) { messages_.push_back(std::move(message)); }
  // The click sound's plays and rewinds since the panel was made.
  SoundCounts Sound() const { return platform_.Sound(); }
  // Waits while a sound that ends of itself still plays, so that a click at the end of a run is
  // heard to its end: at most two seconds, and no longer than a stop signal allows.
  void LetSoundsEnd() const;
  static bool HasPlatformLayer() { return PlatformLink::Available(); }

  void AttachBlock(std::unique_ptr<SharedBlock> block) { block_ = std::move(block); }
  SharedBlock* Block() const { return block_.get(); }

  // The gauge as last drawn, composed on demand.
  Framebuffer Picture(const Gauge& gauge);
  // Every gauge side by side in load order, top-aligned on black.
  Framebuffer PanelPicture();

  const std::vector<ServiceCall>& ServiceCalls() const { return serviceCalls_; }
  void ClearServiceCalls() { serviceCalls_.clear(); }

  // Called by the services.
  bool RecordsServiceCalls() const { return options_.recordServiceCalls; }
  void Record(ServiceCall call);
  void ApplyEvent(SentEvent event);
  void RegisterVariable(HostVariable& record);
  const BitmapSet* BitmapsFor(uint32_t resourceHandle) const;
  size_t RegisteredVariables() const { return registeredVariables_; }

 private:
  struct Loaded {
    std::unique_ptr<ModuleLibrary> library;
    std::unique_ptr<Gauge> gauge;  // null until placed
  };
  void Kill(Loaded& loaded);

  PanelOptions options_;
  std::vector<Loaded> loaded_;
  VariableStore variables_;
  std::vector<SentEvent> events_;
  std::vector<ShownMessage> messages_;
  std::unique_ptr<SharedBlock> block_;
  std::vector<ServiceCall> serviceCalls_;
  std::vector<PassHooks> passHooks_;
  size_t registeredVariables_ = 0;
  uint64_t passes_ = 0;
  double time_ = 0;
  uint32_t nextResourceToken_ = 0x6A10;
  Compositor compositor_;
  // Modules are killed and closed in the destructor's body, so messages of their kill work still
  // reach messages_; the presenter is handed back only after that.
  PlatformLink platform_;
};

}  // namespace panel
