// SPDX-License-Identifier: MIT
// A gauge placed on the panel: the host-owned state of its elements, its mouse areas and the
// values it was last drawn with.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "frame/gauge.h"
#include "host/core/module_library.h"
#include "host/core/variables.h"
#include "host/render/scene.h"

namespace panel {

// What the host keeps per element, hung on ElementHeader::hostState between install and kill.
struct ElementState {
  const TreeEntry* entry = nullptr;
  GaugeSize imageSize{};         // a static image's `image` points here
  std::vector<char> textBuffer;  // a text's buffer: maximum characters + 1, zero-filled
  DrawnValues values;            // as the last update left them
};

class Gauge {
 public:
  explicit Gauge(ModuleLibrary& library);
  ~Gauge();
  Gauge(const Gauge&) = delete;
  Gauge& operator=(const Gauge&) = delete;

  ModuleLibrary& Library() const { return library_; }
  std::string_view Name() const { return library_.GaugeName(); }
  GaugeHeader& Header() const { return library_.Header(); }
  ElementHeader* Root() const { return library_.Root(); }

  // The element services on this gauge's tree.
  void InstallElements(const BitmapSet* bitmaps, VariableStore& variables);
  void UpdateElements(const VariableStore& variables);
  void DrawElements();
  void KillElements();
  bool ElementsInstalled() const { return installed_; }

  // The mouse-area services.
  void InstallMouseAreas(MouseArea* areas, const GaugeSize* size);
  void SetMouseAreasRegistered(bool registered) { areasRegistered_ = registered; }
  bool MouseAreasRegistered() const { return areasRegistered_; }
  MouseArea* MouseAreas() const { return areas_; }

  // The gauge's size as its install handed it over with the mouse areas (the root image's size
  // until then).
  GaugeSize Size() const;

  const ElementState& State(const TreeEntry& entry) const;
  // The text in a text element's buffer, read no further than the buffer reaches.
  std::string TextOf(const TreeEntry& entry) const;

  // The scene as the last DrawElements left it: what the renderer draws.
  const GaugeScene& DrawnScene() const { return scene_; }
  uint64_t Draws() const { return draws_; }

  // Mouse dispatch: the first child area in list order that contains the point (within its
  // parent group) and whose mask has the event. Null when none.
  MouseArea* HitArea(GaugePoint point, uint32_t event) const;
  // The cursor the pointer shows at a point: the hit child's, else its group's, else none.
  int32_t CursorAt(GaugePoint point) const;
  // The areas of the list in order, up to its end record.
  std::vector<MouseArea*> AreaList() const;

 private:
  ModuleLibrary& library_;
  std::vector<std::unique_ptr<ElementState>> states_;  // tree order
  bool installed_ = false;
  MouseArea* areas_ = nullptr;
  GaugeSize areaSize_{};
  bool haveAreaSize_ = false;
  bool areasRegistered_ = false;
  GaugeScene scene_;
  uint64_t draws_ = 0;
};

// An icon's state from its callback's result: result × scale + offset, truncated toward zero and
// held to 0..stateCount−1; not-a-number shows state 0.
int32_t IconState(double result, double scale, int32_t offset, int32_t stateCount);

}  // namespace panel
