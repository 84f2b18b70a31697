// SPDX-License-Identifier: MIT
// The attitude director tests' small panel host.
#include "tests/eadi/fake_panel.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

#include "platform/posix/diagnostics.h"

namespace eadi_test {

// Loads a gauge module as a shared library, stores a table of free functions in its import record
// and drives the module through its header's routines. Those functions receive no context, so they
// reach the panel through this pointer, which the constructor and Install set. Install comes
// before a pass: InstallTree hands out the text buffers and image sizes, and the panel owns that
// memory. When the module calls UpdateElements, Evaluate refreshes sources from the variable maps,
// runs the callbacks and stores the results that DrawnOf returns. Service calls are logged as text
// in the order they arrive.
FakePanel* FakePanel::current = nullptr;

namespace {

// The static images' bitmap sizes, as the host would load them.
GaugeSize ImageSize(int32_t imageId) {
  // An image id outside this list gets a size of 0 by 0 instead of an error, so a new static image
  // needs a case here before a size taken from it means anything.
  switch (imageId) {
    case 0x1000:
      return {430, 411};
    case 0x7000:
      return {430, 98};
    default:
      return {0, 0};
  }
}

void QueryElements(ElementHeader*) { FakePanel::current->Log("QueryElements"); }

void InstallElements(ElementHeader* root, uint32_t handle) {
  FakePanel::current->Log("InstallElements " + std::to_string(handle));
  FakePanel::current->InstallTree(root);
}

void InitializeElements(ElementHeader*) { FakePanel::current->Log("InitializeElements"); }

// The log entry comes before the evaluation, so services that callbacks call during the walk
// appear after "UpdateElements" in the call list.
void UpdateElements(ElementHeader* root) {
  FakePanel::current->Log("UpdateElements");
  FakePanel::current->Evaluate(root);
}

void GenerateElements(ElementHeader*, uint32_t phase) {
  FakePanel::current->Log("GenerateElements " + std::to_string(phase));
}

void DrawElements(ElementHeader*) { FakePanel::current->Log("DrawElements"); }
void KillElements(ElementHeader*) { FakePanel::current->Log("KillElements"); }

void InstallMouseAreas(MouseArea* areas, GaugeHeader*, GaugeSize* size) {
  FakePanel::current->Log("InstallMouseAreas " + std::to_string(size->width) + "x" +
                          std::to_string(size->height));
  // Just the pointer is kept; the list stays the module's and is valid while the module is loaded.
  FakePanel::current->NoteMouseAreas(areas);
}

void RegisterMouseAreas(MouseArea*, GaugeHeader*) { FakePanel::current->Log("RegisterMouseAreas"); }

// Notes what the platform still holds, so tests see that the instrument let go of its block and
// click sound before its areas went.
void UnregisterMouseAreas(MouseArea*, GaugeHeader*) {
  const panel::platform::LiveObjects live = panel::platform::CountLiveObjects();
  FakePanel::current->Log("UnregisterMouseAreas views=" + std::to_string(live.mappedViews) +
                          " mappings=" + std::to_string(live.mappingHandles) +
                          " buffers=" + std::to_string(live.soundBuffers));
}

void SendEvent(uint32_t id, int32_t value) {
  FakePanel::current->Log("SendEvent " + std::to_string(id) + " " + std::to_string(value));
}

void RegisterVariable(HostVariable* variable) {
  FakePanel::current->Log("RegisterVariable " + std::to_string(variable->id));
  FakePanel::current->NoteRegistered(variable);
}

void ReadVariable(HostVariable* variable) {
  // Reads are counted by record address, not by id, so two records of the same variable have
  // separate counts.
  FakePanel::current->NoteRead(variable);
  FakePanel::current->Fill(*variable);
}

// The entries are positional and must follow the field order of the table type. Several share one
// signature, so two swapped entries would still compile and merely log the wrong name.
HostServiceTable ServiceTable = {
    QueryElements, InstallElements,  InitializeElements, UpdateElements,     GenerateElements,
    DrawElements,  KillElements,     InstallMouseAreas,  RegisterMouseAreas, UnregisterMouseAreas,
    SendEvent,     RegisterVariable, ReadVariable,
};

// The cast is unchecked: the caller must know from the kind that the element really is the header
// of such a record.
template <typename Record>
Record& As(ElementHeader* element) {
  return *reinterpret_cast<Record*>(element);
}

// A null callback means that the source's own number is the result. The source must have been
// filled first, because the callback receives its address.
double Result(ValueCallback callback, HostVariable& source) {
  return callback ? callback(&source) : VariableNumber(source);
}

}  // namespace

FakePanel::FakePanel(const std::string& modulePath) {
  // Immediate binding makes an unresolved symbol fail here, with a message, and not in the middle
  // of a later call.
  library_ = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr)
    throw std::runtime_error(std::string("cannot load module: ") + dlerror());
  linkage_ = static_cast<const ModuleLinkage*>(dlsym(library_, GAUGE_LINKAGE_SYMBOL));
  imports_ = static_cast<ImportTableRecord*>(dlsym(library_, GAUGE_IMPORT_TABLE_SYMBOL));
  names_ = static_cast<const GaugeNameMap*>(dlsym(library_, GAUGE_NAME_MAP_SYMBOL));
  if (linkage_ == nullptr || imports_ == nullptr || names_ == nullptr)
    throw std::runtime_error("module lacks Linkage, ImportTable or NameMap: " + modulePath);
  // The first gauge of the linkage is the one this panel drives.
  header_ = linkage_->gauges[0];
  current = this;
  imports_->entries[0].serviceTable = &ServiceTable;
}

FakePanel::~FakePanel() {
  // Kill has to run while the services can still find this panel and while the library is loaded,
  // since the header and its routines live in the library.
  if (installed_) Kill();
  // Another panel may have become the current one in the meantime; its pointer is left alone.
  if (current == this) current = nullptr;
  dlclose(library_);
}

void FakePanel::Install() {
  // Set again here because a panel constructed later would have taken the services over.
  current = this;
  header_->install(7);
  installed_ = true;
}

void FakePanel::Initialize() { header_->initialize(); }

void FakePanel::Kill() {
  header_->kill();
  installed_ = false;
}

void FakePanel::Start() {
  Install();
  Initialize();
}

void FakePanel::Set(uint32_t id, double value) { numbers_[id] = value; }
void FakePanel::SetFlags(uint32_t id, int32_t flags) { flags_[id] = flags; }

void FakePanel::ClearVariables() {
  numbers_.clear();
  // Flag entries are set to 0 and not erased: Fill picks the integer form by the presence of an
  // entry, so an erased id would next be written as a double.
  for (auto& flag : flags_) flag.second = 0;
}

void FakePanel::Pass() {
  header_->update();
  header_->generate(0);
  header_->draw();
}

void FakePanel::Fill(HostVariable& variable) const {
  // An id with a flag entry is written as an integer, even if Set also stored a number for it.
  if (auto flag = flags_.find(variable.id); flag != flags_.end()) {
    SetVariableInteger(variable, flag->second);
    return;
  }
  auto number = numbers_.find(variable.id);
  // A variable that was not set reads 0, and id 0 reads 0 even after Set(0, 5).
  SetVariableNumber(variable, number == numbers_.end() || variable.id == 0 ? 0.0 : number->second);
}

void FakePanel::InstallTree(ElementHeader* element) {
  if (element->kind == StaticImage) {
    // The size is allocated separately so that its address holds when the vector grows.
    images_.push_back(std::make_unique<GaugeSize>(ImageSize(element->imageId)));
    As<StaticImageElement>(element).image = images_.back().get();
  } else if (element->kind == ::Text) {
    TextElement& text = As<TextElement>(element);
    // One extra byte for the terminator: 4 characters take 5 bytes, zeroed so the text starts
    // empty.
    buffers_.push_back(std::make_unique<char[]>(text.maxChars + 1));
    std::memset(buffers_.back().get(), 0, text.maxChars + 1);
    text.buffer = buffers_.back().get();
  }
  // The child list may be null; otherwise a null pointer ends it.
  if (element->children)
    for (ElementHeader** child = element->children; *child; ++child) InstallTree(*child);
}

void FakePanel::Evaluate(ElementHeader* element) {
  Drawn& drawn = drawn_[element];
  switch (element->kind) {
    case Needle: {
      NeedleElement& needle = As<NeedleElement>(element);
      Fill(needle.source);
      drawn.angle = Result(needle.callback, needle.source);
      break;
    }
    case ::Text: {
      TextElement& text = As<TextElement>(element);
      // Just the first of the text's sources is refreshed and evaluated.
      Fill(text.sources[0]);
      drawn.value = Result(text.callback, text.sources[0]);
      if (text.valueFunction) drawn.value = text.valueFunction(drawn.value);
      break;
    }
    case Slider: {
      SliderElement& slider = As<SliderElement>(element);
      // Both sources are refreshed before either callback runs, so a callback cannot meet a stale
      // value on the other axis.
      Fill(slider.xSource);
      Fill(slider.ySource);
      // The element's scale is not applied: a command of 20 on a bar with scale 2 is stored as 20.
      drawn.x = Result(slider.xCallback, slider.xSource);
      drawn.y = Result(slider.yCallback, slider.ySource);
      break;
    }
    case Icon: {
      IconElement& icon = As<IconElement>(element);
      Fill(icon.source);
      drawn.state = Result(icon.callback, icon.source) * icon.scale + icon.offset;
      break;
    }
    case Sprite: {
      SpriteElement& sprite = As<SpriteElement>(element);
      for (SpriteAxis* axis : {&sprite.x, &sprite.y, &sprite.rotation}) Fill(axis->source);
      drawn.x = Result(sprite.x.callback, sprite.x.source);
      drawn.y = Result(sprite.y.callback, sprite.y.source);
      drawn.rotation = Result(sprite.rotation.callback, sprite.rotation.source);
      break;
    }
    default:
      break;
  }
  if (element->children)
    for (ElementHeader** child = element->children; *child; ++child) Evaluate(*child);
}

ElementHeader* FakePanel::Element(const std::string& name) const {
  for (int i = 0; i < names_->elementCount; ++i)
    if (name == names_->elements[i].name)
      return const_cast<ElementHeader*>(names_->elements[i].element);
  throw std::invalid_argument("no element named " + name);
}

const MouseArea* FakePanel::Area(const std::string& name) const {
  for (int i = 0; i < names_->areaCount; ++i)
    if (name == names_->areas[i].name) return names_->areas[i].area;
  throw std::invalid_argument("no area named " + name);
}

void FakePanel::Click(const std::string& name) {
  const MouseArea* area = Area(name);
  // Integer halves: the box {385, 190, 40, 50} gives the point 405, 215. The handler is called
  // directly, without a hit test or a look at the event mask.
  GaugePoint centre = {area->box.x + area->box.width / 2, area->box.y + area->box.height / 2};
  area->handler(&centre, LeftClick);
}

std::string FakePanel::Text(const std::string& element) const {
  const TextElement& text = As<TextElement>(Element(element));
  // Before install there is no buffer, and the text reads as empty.
  return text.buffer ? std::string(text.buffer) : std::string();
}

bool FakePanel::Hidden(const std::string& element) const {
  return (Element(element)->flags & ::Hidden) != 0;
}

const Drawn& FakePanel::DrawnOf(const std::string& element) const {
  // Stands in for an element that no pass has evaluated, so its values read 0.
  static const Drawn none;
  auto found = drawn_.find(Element(element));
  return found == drawn_.end() ? none : found->second;
}

int FakePanel::ReadsOf(const HostVariable* record) const {
  auto found = reads_.find(record);
  return found == reads_.end() ? 0 : found->second;
}

}  // namespace eadi_test
