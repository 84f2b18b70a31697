// SPDX-License-Identifier: MIT
// The host side of a placed gauge: element states, evaluation into drawn values, mouse hit tests.
#include "host/core/gauge.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "host/core/error.h"

namespace panel {

namespace {

// A mouse-area list that runs longer than this has lost its end record.
constexpr int kLongestAreaList = 4096;

template <typename Record>
Record& As(ElementHeader* element) {
  return *reinterpret_cast<Record*>(element);
}

// The value the host hands on for an axis without a callback: the number as it was stored.
double SourceValue(const HostVariable& source, VariableType type) {
  return type == VariableType::Flags
             ? static_cast<double>(static_cast<uint32_t>(VariableInteger(source)))
             : VariableNumber(source);
}

double Evaluate(HostVariable& source, ValueCallback callback, const VariableStore& variables) {
  const VariableType type = variables.Fill(source);
  return callback ? callback(&source) : SourceValue(source, type);
}

// Every variable record an element embeds, in no particular order.
template <typename Visit>
void ForEachSource(ElementHeader* element, Visit visit) {
  switch (element->kind) {
    case Needle:
      visit(As<NeedleElement>(element).source);
      break;
    case Text:
      for (HostVariable& source : As<TextElement>(element).sources) visit(source);
      break;
    case Slider:
      visit(As<SliderElement>(element).xSource);
      visit(As<SliderElement>(element).ySource);
      break;
    case Icon:
      visit(As<IconElement>(element).source);
      break;
    case Sprite:
      visit(As<SpriteElement>(element).x.source);
      visit(As<SpriteElement>(element).y.source);
      visit(As<SpriteElement>(element).rotation.source);
      break;
    default:
      break;
  }
}

bool Contains(const GaugeBox& box, GaugePoint point) {
  return int64_t{box.x} <= point.x && point.x < int64_t{box.x} + box.width && box.y <= point.y &&
         point.y < int64_t{box.y} + box.height;
}

}  // namespace

int32_t IconState(double result, double scale, int32_t offset, int32_t stateCount) {
  const double value = result * scale + offset;
  const int32_t last = std::max(stateCount, 1) - 1;
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= last) return last;
  return static_cast<int32_t>(value);
}

Gauge::Gauge(ModuleLibrary& library) : library_(library) {}

Gauge::~Gauge() {
  if (installed_) KillElements();
}

void Gauge::InstallElements(const BitmapSet* bitmaps, VariableStore& variables) {
  if (installed_) KillElements();
  states_.clear();
  for (const TreeEntry& entry : library_.Tree().Entries()) {
    auto state = std::make_unique<ElementState>();
    state->entry = &entry;
    ElementHeader* element = entry.element;
    if (element->kind == StaticImage) {
      const BitmapSet::Size* size =
          bitmaps ? bitmaps->SizeOf(static_cast<uint32_t>(element->imageId)) : nullptr;
      if (size) state->imageSize = {size->width, size->height};
      As<StaticImageElement>(element).image = &state->imageSize;
    } else if (element->kind == Text) {
      TextElement& text = As<TextElement>(element);
      state->textBuffer.assign(static_cast<size_t>(std::max(text.maxChars, 0)) + 1, '\0');
      text.buffer = state->textBuffer.data();
    }
    ForEachSource(element, [&](HostVariable& source) { variables.Bind(source); });
    element->hostState = state.get();
    states_.push_back(std::move(state));
  }
  scene_ = {};
  scene_.bitmaps = bitmaps;
  installed_ = true;
}

void Gauge::UpdateElements(const VariableStore& variables) {
  if (!installed_) return;
  for (auto& state : states_) {
    ElementHeader* element = state->entry->element;
    DrawnValues& values = state->values;
    switch (element->kind) {
      case Needle: {
        NeedleElement& needle = As<NeedleElement>(element);
        values.angle = Evaluate(needle.source, needle.callback, variables);
        break;
      }
      case Text: {
        TextElement& text = As<TextElement>(element);
        const VariableType firstType = variables.Fill(text.sources[0]);
        for (HostVariable& source : std::span(text.sources).subspan(1)) variables.Fill(source);
        const double result = text.callback ? text.callback(&text.sources[0])
                                            : SourceValue(text.sources[0], firstType);
        if (text.valueFunction) text.valueFunction(result);
        break;
      }
      case Slider: {
        SliderElement& slider = As<SliderElement>(element);
        values.x = Evaluate(slider.xSource, slider.xCallback, variables);
        values.y = Evaluate(slider.ySource, slider.yCallback, variables);
        break;
      }
      case Icon: {
        IconElement& icon = As<IconElement>(element);
        const double result = Evaluate(icon.source, icon.callback, variables);
        values.state = IconState(result, icon.scale, icon.offset, icon.stateCount);
        break;
      }
      case Sprite: {
        SpriteElement& sprite = As<SpriteElement>(element);
        values.x = Evaluate(sprite.x.source, sprite.x.callback, variables);
        values.y = Evaluate(sprite.y.source, sprite.y.callback, variables);
        values.rotation = Evaluate(sprite.rotation.source, sprite.rotation.callback, variables);
        break;
      }
      default:
        break;
    }
  }
  // Callbacks hide and show elements that come later in tree order as well as earlier ones, so
  // the flag counts as it stands once every callback of the update has run.
  for (auto& state : states_) state->values.hidden = (state->entry->element->flags & Hidden) != 0;
}

void Gauge::DrawElements() {
  if (!installed_) return;
  scene_.size = Size();
  // Filled in place: the scene keeps its size from pass to pass.
  scene_.elements.resize(states_.size());
  for (size_t i = 0; i < states_.size(); ++i)
    scene_.elements[i] = {states_[i]->entry->element, states_[i]->values};
  ++draws_;
}

void Gauge::KillElements() {
  // Hand the records back as the description had them, so nothing points into freed state.
  for (auto& state : states_) {
    ElementHeader* element = state->entry->element;
    element->hostState = nullptr;
    ForEachSource(element, [](HostVariable& source) {
      source.hostWords[0] = 0;
      source.hostWords[1] = 0;
    });
    if (element->kind == StaticImage) As<StaticImageElement>(element).image = nullptr;
    if (element->kind == Text) As<TextElement>(element).buffer = nullptr;
  }
  scene_.elements.clear();
  states_.clear();
  installed_ = false;
}

void Gauge::InstallMouseAreas(MouseArea* areas, const GaugeSize* size) {
  areas_ = areas;
  haveAreaSize_ = size != nullptr;
  if (size) areaSize_ = *size;
}

GaugeSize Gauge::Size() const {
  if (haveAreaSize_) return areaSize_;
  if (!states_.empty()) return states_.front()->imageSize;
  return {};
}

const ElementState& Gauge::State(const TreeEntry& entry) const {
  if (!installed_ || entry.number < 1 || entry.number > static_cast<int>(states_.size()))
    throw Error("gauge " + std::string(Name()) + " is not installed");
  return *states_[entry.number - 1];
}

std::string Gauge::TextOf(const TreeEntry& entry) const {
  const std::vector<char>& buffer = State(entry).textBuffer;
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

std::vector<MouseArea*> Gauge::AreaList() const {
  std::vector<MouseArea*> list;
  if (!areas_) return list;
  for (int i = 0; areas_[i].type != EndOfList && i < kLongestAreaList; ++i)
    list.push_back(&areas_[i]);
  return list;
}

namespace {

// Walks the list in order and hands each child area to `visit` with whether the point lies in its
// group (a Parent box of all zeros is the whole gauge); stops at the first child `visit` takes.
// Children outside any group are tested on their own box.
template <typename Visit>
MouseArea* WalkChildren(const std::vector<MouseArea*>& list, GaugeSize size, GaugePoint point,
                        Visit visit) {
  bool insideGroup = true;
  for (MouseArea* area : list) {
    if (area->type == Parent) {
      const GaugeBox& box = area->box;
      const bool wholeGauge = box.x == 0 && box.y == 0 && box.width == 0 && box.height == 0;
      insideGroup = Contains(wholeGauge ? GaugeBox{0, 0, size.width, size.height} : box, point);
    } else if (area->type == EndParent) {
      insideGroup = true;
    } else if (area->type == Child && insideGroup && Contains(area->box, point) && visit(*area)) {
      return area;
    }
  }
  return nullptr;
}

}  // namespace

MouseArea* Gauge::HitArea(GaugePoint point, uint32_t event) const {
  if (!areasRegistered_) return nullptr;
  return WalkChildren(AreaList(), Size(), point,
                      [event](const MouseArea& area) { return (area.eventMask & event) != 0; });
}

int32_t Gauge::CursorAt(GaugePoint point) const {
  if (!areasRegistered_) return CursorNone;
  const MouseArea* area =
      WalkChildren(AreaList(), Size(), point, [](const MouseArea&) { return true; });
  return area ? area->cursor : CursorNone;
}

}  // namespace panel
