// SPDX-License-Identifier: MIT
// The attitude director's own update: every element's callbacks once, in tree order, served by a
// host that does nothing but hand out variables, so that only the module's work is timed.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/frame_benchmarks.h"
#include "frame/gauge.h"

namespace panel::bench {
namespace {

// Copies the gauge module, loads the copy, and installs its first gauge on a table of host
// services that do almost nothing. The install service walks the element tree into a flat list and
// gives texts and images the storage they need. Each element's sources are then filled once, and
// the benchmark later evaluates the callbacks over that list. The services take no context
// argument, so the tree being installed, the values and the read count are shared at namespace
// scope. The module has to stay loaded from registration until the benchmarks have run.
constexpr uint32_t FlagWordId = 46;  // the one 32-bit variable the instrument reads

// The same approach as the host-core benchmark: every element has something to show.
std::array<double, 512> ApproachValues() {
  std::array<double, 512> values{};
  const struct {
    uint32_t id;
    double value;
  } approach[] = {
      {78, 7.5},   {80, 25.0}, {77, -7.5},  {79, 25.0},   {61, 142.0},   {116, 135.0}, {74, 2400.0},
      {73, 731.5}, {2, 0.0},   {81, 95.0},  {107, 100.0}, {109, 2000.0}, {40, 30.0},   {41, -20.0},
      {46, 0x40},  {69, 12.0}, {70, -40.0}, {103, 1.0},   {106, 1.0},    {108, 1.0},   {354, 1.0},
  };
  // The index is not checked, so each id in the list has to stay below 512; ids left out keep the
  // value 0.
  for (const auto& value : approach) values[value.id] = value.value;
  return values;
}

const std::array<double, 512> Values = ApproachValues();

// Counts calls of Fill from the module and from FillSources alike, so users compare two readings
// instead of taking the total.
uint64_t variableReads = 0;

void Fill(HostVariable* variable) {
  ++variableReads;
  const double value = variable->id < Values.size() ? Values[variable->id] : 0.0;
  // The table holds doubles, so the flag word 0x40 is stored as 64.0 and turned back into the
  // integer 64 here.
  if (variable->id == FlagWordId)
    SetVariableInteger(*variable, static_cast<int32_t>(value));
  else
    SetVariableNumber(*variable, value);
}

// What the minimal host gives each element at install: text buffers and image sizes.
struct InstalledTree {
  // Elements keep raw pointers into this storage. Holding each block by unique_ptr keeps its
  // address fixed while the vectors grow.
  std::vector<std::unique_ptr<char[]>> buffers;
  std::vector<std::unique_ptr<GaugeSize>> images;
  std::vector<ElementHeader*> inTreeOrder;
};
// Tells InstallTree where to record. It is null except during install and initialize, and
// InstallTree dereferences it without a check.
InstalledTree* installing = nullptr;

// Records a parent before its children, and children in array order. A null child list marks a
// leaf, and a null entry ends a list.
void InstallTree(ElementHeader* element) {
  installing->inTreeOrder.push_back(element);
  if (element->kind == StaticImage) {
    installing->images.push_back(std::make_unique<GaugeSize>(GaugeSize{430, 411}));
    reinterpret_cast<StaticImageElement*>(element)->image = installing->images.back().get();
  } else if (element->kind == Text) {
    auto& text = *reinterpret_cast<TextElement*>(element);
    // The extra byte leaves room for the terminator: 8 characters need 9 bytes. Zeroing them all
    // makes the text start out empty.
    installing->buffers.push_back(std::make_unique<char[]>(text.maxChars + 1));
    std::memset(installing->buffers.back().get(), 0, text.maxChars + 1);
    text.buffer = installing->buffers.back().get();
  }
  if (element->children)
    for (ElementHeader** child = element->children; *child; ++child) InstallTree(*child);
}

void Nothing(ElementHeader*) {}
void InstallElements(ElementHeader* root, uint32_t) { InstallTree(root); }
void GenerateNothing(ElementHeader*, uint32_t) {}
void NoAreas(MouseArea*, GaugeHeader*, GaugeSize*) {}
void AreasNoted(MouseArea*, GaugeHeader*) {}
void NoEvent(uint32_t, int32_t) {}
void Registered(HostVariable*) {}

// The entries are matched to the table's fields by position alone. InstallElements and
// GenerateNothing share a signature, so swapping them would still compile but leave the element
// list empty.
HostServiceTable MinimalServices = {
    Nothing, InstallElements, Nothing,    Nothing, GenerateNothing, Nothing, Nothing,
    NoAreas, AreasNoted,      AreasNoted, NoEvent, Registered,      Fill,
};

double Result(ValueCallback callback, HostVariable& source) {
  return callback ? callback(&source) : VariableNumber(source);
}

// One evaluation of an element's callbacks, its sources as the last refresh left them.
double Evaluate(ElementHeader* element) {
  // The kind decides which record the header is cast to. Where an element has several callbacks
  // their results are added; the sum has no meaning, but it keeps each result in use.
  switch (element->kind) {
    case Needle: {
      auto& needle = *reinterpret_cast<NeedleElement*>(element);
      return Result(needle.callback, needle.source);
    }
    case Text: {
      auto& text = *reinterpret_cast<TextElement*>(element);
      const double value = Result(text.callback, text.sources[0]);
      return text.valueFunction ? text.valueFunction(value) : value;
    }
    case Slider: {
      auto& slider = *reinterpret_cast<SliderElement*>(element);
      return Result(slider.xCallback, slider.xSource) + Result(slider.yCallback, slider.ySource);
    }
    case Icon: {
      auto& icon = *reinterpret_cast<IconElement*>(element);
      return Result(icon.callback, icon.source);
    }
    case Sprite: {
      auto& sprite = *reinterpret_cast<SpriteElement*>(element);
      return Result(sprite.x.callback, sprite.x.source) +
             Result(sprite.y.callback, sprite.y.source) +
             Result(sprite.rotation.callback, sprite.rotation.source);
    }
    default:
      return 0;
  }
}

// Has to cover the same kinds and sources as Evaluate, which reads these values but never
// refreshes them.
void FillSources(ElementHeader* element) {
  switch (element->kind) {
    case Needle:
      Fill(&reinterpret_cast<NeedleElement*>(element)->source);
      break;
    case Text:
      Fill(&reinterpret_cast<TextElement*>(element)->sources[0]);
      break;
    case Slider:
      Fill(&reinterpret_cast<SliderElement*>(element)->xSource);
      Fill(&reinterpret_cast<SliderElement*>(element)->ySource);
      break;
    case Icon:
      Fill(&reinterpret_cast<IconElement*>(element)->source);
      break;
    case Sprite:
      for (SpriteAxis* axis : {&reinterpret_cast<SpriteElement*>(element)->x,
                               &reinterpret_cast<SpriteElement*>(element)->y,
                               &reinterpret_cast<SpriteElement*>(element)->rotation})
        Fill(&axis->source);
      break;
    default:
      break;
  }
}

// A copy of the module of its own: the host-core benchmarks have the built one loaded, and one
// library image serves one service table.
struct OwnModule {
  std::filesystem::path folder;
  void* library = nullptr;
  GaugeHeader* header = nullptr;
  InstalledTree tree;

  // The order matters: kill runs code inside the library, so it comes before dlclose. The tree is
  // a member and is destroyed after this body, so its buffers are still there during kill.
  ~OwnModule() {
    if (header) header->kill();
    if (library) dlclose(library);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

std::unique_ptr<OwnModule>& Module() {
  static std::unique_ptr<OwnModule> module;
  return module;
}

void UpdateCallbacksOnly(benchmark::State& state) {
  const std::vector<ElementHeader*>& elements = Module()->tree.inTreeOrder;
  // The standalone variables the callbacks read themselves in one evaluation, annunciator
  // included: a count that shows the instrument did its whole work.
  const uint64_t readsBefore = variableReads;
  // Runs once outside the timing, so the counter holds the reads of one evaluation, however many
  // iterations follow.
  for (ElementHeader* element : elements) benchmark::DoNotOptimize(Evaluate(element));
  state.counters["reads"] = static_cast<double>(variableReads - readsBefore);
  // One iteration covers the whole list, so the reported time is for all elements together.
  for (auto _ : state)
    for (ElementHeader* element : elements) benchmark::DoNotOptimize(Evaluate(element));
  state.counters["elements"] = static_cast<double>(elements.size());
}

}  // namespace

bool RegisterCallbackBenchmarks() {
  Module() = std::make_unique<OwnModule>();
  OwnModule& module = *Module();
  // The process id keeps runs at the same time apart: process 4321 works in panel-bench-4321.
  module.folder =
      std::filesystem::temp_directory_path() / ("panel-bench-" + std::to_string(::getpid()));
  std::error_code error;
  std::filesystem::create_directories(module.folder, error);
  const std::filesystem::path copy = module.folder / "Vexo_EADI.gau";
  // This call sets the error anew, so a folder that could not be made shows up here as a failed
  // copy. A file already at the target is an error too, as no overwrite option is given.
  std::filesystem::copy_file(PANEL_BENCH_EADI_MODULE, copy, error);
  if (error) {
    std::printf("Vexo_EADI could not be copied: %s\n", error.message().c_str());
    Module().reset();
    return false;
  }
  // RTLD_NOW resolves the symbols at load, so a missing one fails here and not in the middle of a
  // measurement.
  module.library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto* linkage = module.library
                      ? static_cast<ModuleLinkage*>(dlsym(module.library, GAUGE_LINKAGE_SYMBOL))
                      : nullptr;
  auto* imports =
      module.library
          ? static_cast<ImportTableRecord*>(dlsym(module.library, GAUGE_IMPORT_TABLE_SYMBOL))
          : nullptr;
  // If dlopen failed, neither dlsym call was made, so dlerror still holds the reason for the
  // failed load.
  if (!linkage || !imports) {
    std::printf("Vexo_EADI could not be loaded: %s\n", module.library ? "no records" : dlerror());
    Module().reset();
    return false;
  }
  // Has to be set before install, which reaches InstallTree through this table.
  imports->entries[0].serviceTable = &MinimalServices;
  module.header = linkage->gauges[0];
  installing = &module.tree;
  module.header->install(1);
  module.header->initialize();
  installing = nullptr;
  // Done once here, which keeps the cost of refreshing sources out of the timed loop.
  for (ElementHeader* element : module.tree.inTreeOrder) FillSources(element);
  benchmark::RegisterBenchmark("ModuleUpdate/CallbacksOnly", UpdateCallbacksOnly)
      ->Unit(benchmark::kMicrosecond);
  return true;
}

// Also fine after a failed registration, when the pointer is already empty.
void ReleaseCallbackBenchmarks() { Module().reset(); }

}  // namespace panel::bench
