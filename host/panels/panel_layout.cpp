// SPDX-License-Identifier: MIT
// Loading a panel file's windows and gauges, drawing its windows and mapping the mouse back.
#include "host/panels/panel_layout.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "host/core/error.h"
#include "host/core/nearest.h"
#include "host/core/picture.h"
#include "host/core/regular_file.h"
#include "host/panels/bitmap_file.h"

namespace panel::panels {

namespace {

// Turns a parsed panel file into windows holding backgrounds and placed gauges, then draws those
// windows and maps window pixels back to gauge pixels. Load finds every module, then builds the
// windows in file order: bitmap, gauges, size. It only opens modules; Place must run before the
// gauges can be found on the panel, and until then drawing and hit testing pass over them. Gauges
// are drawn in list order and hit in the reverse order, so the one seen on top gets the mouse. The
// layout points at modules reached through the panel, so the panel must outlive it.
std::string Lower(std::string_view text) {
  std::string lower(text);
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Panel files come from a system whose file names ignore case: "Panel.BMP" finds panel.bmp. A
// name that is there but cannot be looked at (a link loop, a folder not to be read) throws Error.
std::optional<std::filesystem::path> FindInFolder(const std::filesystem::path& folder,
                                                  const std::string& name) {
  // The exact spelling is tried first, so the folder is listed only when that name is not there.
  const std::filesystem::path exact = folder / name;
  auto refuse = [](const std::filesystem::path& file, const std::error_code& error) {
    throw Error(file.string() + ": cannot read the bitmap: " + error.message());
  };
  std::error_code error;
  const auto status = std::filesystem::status(exact, error);
  if (std::filesystem::exists(status)) return exact;  // the reader says if it is no bitmap
  // These two errors only mean that nothing has this exact name, so the search goes on; any other
  // error means something is there that cannot be examined.
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
    refuse(exact, error);
  const std::string wanted = Lower(name);
  std::optional<std::filesystem::path> other;  // a match that is not a regular file
  // A listing error ends the loop like the end of the folder, and whatever was found before it is
  // still returned.
  for (auto entry = std::filesystem::directory_iterator(folder, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (Lower(entry->path().filename().string()) != wanted) continue;
    std::error_code kind;
    if (entry->is_regular_file(kind)) return entry->path();
    if (kind) refuse(entry->path(), kind);
    // A folder or other special file with a matching name is only remembered, because a regular
    // file later in the listing is preferred.
    if (!other) other = entry->path();
  }
  return other;
}

// Builds the prefix of every message about a panel line, such as "panel.cfg:12: ".
std::string Where(const PanelConfig& config, int line) {
  return config.file.string() + ":" + std::to_string(line) + ": ";
}

// Reads the size of the root image from the module's own bitmaps, so it works before the gauge is
// installed. Without such an image the size is 0x0.
GaugeSize NaturalSize(const ModuleLibrary& library) {
  const BitmapSet::Size* root =
      library.Bitmaps().SizeOf(static_cast<uint32_t>(library.Root()->imageId));
  return root ? GaugeSize{root->width, root->height} : GaugeSize{0, 0};
}

// The box a gauge line gives, its size refused beyond what a picture may have.
Box PlacedBox(const PanelConfig& config, const GaugeLine& line, GaugeSize natural) {
  // The sums are done in 64 bits so that the size check below sees the true values before they are
  // narrowed.
  int64_t width = natural.width, height = natural.height;
  // With no width the gauge keeps its natural size. A width alone scales the height, rounded to
  // nearest: 100 for a 200x150 gauge gives (100 * 150 + 100) / 200 = 75. The height is kept at 1
  // or more, as 100 for a 1000x1 gauge would round to 0. A gauge without a natural width becomes a
  // square.
  if (line.width) {
    width = *line.width;
    height =
        line.height ? *line.height
        : natural.width > 0
            ? std::max<int64_t>(1, (width * natural.height + natural.width / 2) / natural.width)
            : width;
  }
  if (const std::string problem = PictureSizeProblem(width, height); !problem.empty())
    throw Error(Where(config, line.line) + "the placed gauge would be " + problem);
  return {line.x, line.y, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

// Compares the paths as text only, so both must already be canonical, as ResolveModule makes them.
// From /a/gauges, /a/gauges/x.gau is "x.gau" and inside, while /b/x.gau starts with ".." and is
// not. The folder itself gives "." and also counts as outside.
bool Inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// The folders a panel's gauges may come from, in the order they are searched: the panel's own,
// its gauges folder, then the gauge search path (PANEL_GAUGE_PATH, the shipped gauges).
std::vector<std::filesystem::path> PanelGaugeFolders(const std::filesystem::path& panelFolder) {
  std::vector<std::filesystem::path> folders = {panelFolder, panelFolder / "gauges"};
  // The order matters: ResolveModule stops at the first folder that holds the name, so a module
  // beside the panel hides one of the same name on the search path.
  for (const auto& entry : GaugeSearchPath()) folders.push_back(entry);
  return folders;
}

// The module a gauge line names, as a regular file inside one of `folders` (a link that leads out
// of its folder is refused), found before any module is opened; throws Error "FILE:LINE: what".
std::filesystem::path ResolveModule(const PanelConfig& config, const GaugeLine& line,
                                    const std::vector<std::filesystem::path>& folders) {
  // The suffix is recognised in any case: "Altimeter" becomes "Altimeter.gau", while "ALT.GAU"
  // stays as it is.
  const std::string file =
      Lower(line.module).ends_with(".gau") ? line.module : line.module + ".gau";
  for (const std::filesystem::path& folder : folders) {
    std::error_code error;
    const std::filesystem::path candidate = folder / file;
    // symlink_status does not follow the link, so a dangling link counts as present and is
    // reported below instead of being passed over for a later folder.
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) continue;
    const std::filesystem::path real = std::filesystem::canonical(candidate, error);
    std::error_code folderError;
    // The folder is resolved as well, because a folder reached through a link would otherwise make
    // its own files look as if they were outside it.
    const std::filesystem::path realFolder = std::filesystem::canonical(folder, folderError);
    if (error || folderError)
      throw Error(Where(config, line.line) + "gauge file " + Excerpt(candidate.string(), 4096) +
                  ": " + (error ? error : folderError).message());
    if (!Inside(real, realFolder))
      throw Error(Where(config, line.line) + "gauge file " + Excerpt(candidate.string(), 4096) +
                  " leads out of " + folder.string() + " through a link (to " +
                  Excerpt(real.string(), 4096) +
                  "): a panel's gauges come only from the folders of the gauge search path");
    if (const std::string problem = RegularFileProblem(real); !problem.empty())
      throw Error(Where(config, line.line) + "gauge file " + Excerpt(candidate.string(), 4096) +
                  ": " + problem);
    // The resolved path is returned, so lines that reach one file through different links all get
    // the same path.
    return real;
  }
  // Nothing matched, so the folders are walked again to list where the search went and which
  // modules are there to suggest. A folder that cannot be listed adds no names, but is still shown
  // as searched.
  std::string searched;
  std::vector<std::string> present;
  for (const std::filesystem::path& folder : folders) {
    searched += (searched.empty() ? "" : ", ") + folder.string();
    std::error_code listing;
    for (std::filesystem::directory_iterator entry(folder, listing), end; !listing && entry != end;
         entry.increment(listing))
      if (entry->path().extension() == ".gau") present.push_back(entry->path().stem().string());
  }
  throw Error(Where(config, line.line) + "unknown gauge " + Excerpt(line.module) +
              ": no gauge module " + Excerpt(file) + " in " + searched +
              " (PANEL_GAUGE_PATH adds folders before the shipped gauges)" +
              DidYouMean(line.module, present));
}

// The box from the window's corner (0,0) to the far edges of its gauges; throws Error at the first
// gauge line when no gauge reaches into it.
std::pair<int32_t, int32_t> GaugeExtent(const PanelConfig& config, const WindowConfig& window,
                                        const std::vector<PlacedGauge>& gauges) {
  // Starting from 0 keeps the window's corner at (0,0) even if every gauge starts further in.
  // Gauges of 100x50 at (10,20) and 80x80 at (150,0) give 230x80.
  int32_t width = 0, height = 0;
  for (const PlacedGauge& placed : gauges) {
    width = std::max<int32_t>(width, placed.box.x + placed.box.width);
    height = std::max<int32_t>(height, placed.box.y + placed.box.height);
  }
  // This test comes first because the next one reads the first gauge.
  if (gauges.empty())
    throw Error(Where(config, window.sectionLine) +
                "the window has no bitmap, no size_mm and no gauge: it has no size");
  if (width <= 0 || height <= 0)
    throw Error(Where(config, gauges.front().line.line) +
                "the window has no bitmap and no size_mm, so it spans (0,0) to its gauges' far "
                "edges, and its gauges lie wholly left of or above (0,0): it has no size");
  // Both numbers are above 0 here, and Load relies on that when it divides by the width.
  return {width, height};
}

// Skips the five letters of "gauge" and reads the digits after them, so "gauge07" gives 7. The key
// must have at least five characters; without digits the result is 0.
int NumberOf(const std::string& key) {
  int number = 0;
  std::from_chars(key.data() + 5, key.data() + key.size(), number);
  return number;
}

}  // namespace

std::unique_ptr<PanelLayout> PanelLayout::Load(const std::filesystem::path& file, Panel& panel) {
  return Load(ReadPanelConfig(file), panel);
}

std::unique_ptr<PanelLayout> PanelLayout::Load(PanelConfig read, Panel& panel) {
  auto layout = std::make_unique<PanelLayout>();
  // The configuration moves into the layout before anything refers to it, because the module map
  // below is keyed by the addresses of its gauge lines.
  layout->config_ = std::move(read);
  const PanelConfig& config = layout->config_;
  const std::filesystem::path& file = config.file;
  // A bare file name has an empty parent path, which stands for the current folder.
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  std::error_code unplaced;
  // If the absolute path cannot be worked out, the folder is used as it was given instead of
  // failing the load.
  const std::filesystem::path absoluteFolder = std::filesystem::absolute(folder, unplaced);
  const std::vector<std::filesystem::path> gaugeFolders =
      PanelGaugeFolders(unplaced ? folder : absoluteFolder.lexically_normal());
  // Every module is found, and every refusal made, before the first one is opened.
  std::map<const GaugeLine*, std::filesystem::path> modules;
  // The keys are lines inside config, not the copies put into each window, so the lookup below
  // must go through the same config lines.
  for (const WindowConfig& windowConfig : config.windows)
    for (const GaugeLine& line : windowConfig.gauges)
      modules[&line] = ResolveModule(config, line, gaugeFolders);
  int64_t pixels = 0;  // in every window so far

  for (const WindowConfig& windowConfig : config.windows) {
    PanelWindow window;
    window.config = windowConfig;
    int sizeLine = windowConfig.fileLine;  // the line that gives the window its size
    if (!windowConfig.file.empty()) {
      // Errors from finding or reading the bitmap do not name the panel line, so they are caught
      // here and thrown again with it in front.
      try {
        auto found = FindInFolder(folder, windowConfig.file);
        if (!found) throw Error("no bitmap " + (folder / windowConfig.file).string());
        window.bitmap = *found;
        window.background = ReadBitmap(*found);
      } catch (const Error& error) {
        throw Error(Where(config, windowConfig.fileLine) + error.what());
      }
    }
    for (const GaugeLine& line : windowConfig.gauges) {
      ModuleLibrary* library = nullptr;
      try {
        library = &panel.Open(modules.at(&line).string());
      } catch (const Error& error) {
        throw Error(Where(config, line.line) + "unknown gauge " + line.module + ": " +
                    error.what());
      }
      // A file of the right name is not enough: the gauge inside must have exactly the name the
      // line gives, case included.
      if (library->GaugeName() != line.gauge)
        throw Error(Where(config, line.line) + "unknown gauge " + line.gauge + ": " +
                    library->FileName() + " holds gauge " + std::string(library->GaugeName()));
      // The box is fixed here from the module's natural size. The library pointer is not owned by
      // the layout.
      window.gauges.push_back(
          {line, NumberOf(line.key), library, PlacedBox(config, line, NaturalSize(*library))});
    }
    if (windowConfig.file.empty()) {
      // Without a background the window spans its size_mm, else the gauges on it; a size_mm of
      // one number is the width, its height in the proportions of the box around the gauges.
      int64_t width = 0, height = 0;
      // Two numbers in size_mm are taken directly as the window's width and height in pixels, and
      // the gauges have no say in them.
      if (windowConfig.sizeMm && windowConfig.sizeMm->height) {
        width = windowConfig.sizeMm->width;
        height = *windowConfig.sizeMm->height;
      } else if (windowConfig.sizeMm) {
        // GaugeExtent throws for a window without gauges or without extent, so the division below
        // has a positive divisor. With gauges spanning 400x300, a size_mm of 200 gives (200 * 300
        // + 200) / 400 = 150.
        const auto [extentWidth, extentHeight] = GaugeExtent(config, windowConfig, window.gauges);
        width = windowConfig.sizeMm->width;
        height = std::clamp<int64_t>(
            (int64_t{width} * extentHeight + extentWidth / 2) / extentWidth, 1, 1'000'000);
      } else {
        std::tie(width, height) = GaugeExtent(config, windowConfig, window.gauges);
      }
      // Refused at the line that gives the size: size_mm, else the gauge reaching farthest.
      int line = windowConfig.sizeMmLine;
      std::string what = "size_mm makes a window of ";
      // The line to blame is the gauge whose right or bottom edge is the largest number, since
      // that one stretches the window most. Edges at 230 and 400 pick the second gauge.
      if (!windowConfig.sizeMm) {
        what = "the gauges reach to a window of ";
        int64_t farthest = 0;
        for (const PlacedGauge& placed : window.gauges) {
          const int64_t reach = std::max(int64_t{placed.box.x} + placed.box.width,
                                         int64_t{placed.box.y} + placed.box.height);
          // On a tie the earlier gauge line is kept.
          if (reach > farthest) {
            farthest = reach;
            line = placed.line.line;
          }
        }
      }
      // The size is checked before the background is made, so an oversized window costs no memory.
      if (const std::string problem = PictureSizeProblem(width, height); !problem.empty())
        throw Error(Where(config, line) + what + problem);
      // Kept for the pixel total below, which blames the bitmap's line when there is one and this
      // line otherwise.
      sizeLine = line;
      window.background =
          Framebuffer(static_cast<int32_t>(width), static_cast<int32_t>(height), 0xFF000000u);
    }
    // Many windows of the largest size would be gigabytes from a short file.
    pixels += int64_t{window.Width()} * window.Height();
    // Checked after each window, so loading stops at the first one that passes the limit instead
    // of after all of them have been read.
    if (pixels > kLargestPictureArea)
      throw Error(Where(config, sizeLine) + "the panel's windows up to this one hold " +
                  std::to_string(pixels) + " pixels, more than the " +
                  std::to_string(kLargestPictureArea) + " all its windows may have");
    layout->windows_.push_back(std::move(window));
  }
  return layout;
}

// Asks the panel once for each placement, repeats included, in window and gauge order; it is the
// panel that keeps a repeated module to one installation.
void PanelLayout::Place(Panel& panel) const {
  for (const PanelWindow& window : windows_)
    for (const PlacedGauge& placed : window.gauges) panel.Place(*placed.library);
}

// Returns the first window in file order that matches in any of three ways, so one window's title
// can win over a later window's number. The result points into the layout and lives as long as it
// does.
const PanelWindow& PanelLayout::FindWindow(std::string_view name) const {
  int number = -1;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // The whole text must be digits to count as a number: "02" finds window 2, while "2a" is tried
  // only as an ident or a title.
  const bool numeric = error == std::errc() && end == name.data() + name.size();
  // Idents are compared without case and titles with it. An empty ident is skipped, or an empty
  // name would match every window without one.
  for (const PanelWindow& window : windows_)
    if ((numeric && window.config.number == number) ||
        (!window.config.ident.empty() && Lower(window.config.ident) == Lower(name)) ||
        window.config.title == name)
      return window;
  std::string known;
  for (const PanelWindow& window : windows_)
    known += (known.empty() ? "" : ", ") + std::to_string(window.config.number) + " \"" +
             window.config.title + "\"";
  throw Error("no window \"" + std::string(name) + "\" in " + config_.file.string() +
              " (windows: " + (known.empty() ? "none" : known) + ")");
}

// A colon decides the form: "0:03" is gauge 3 of window 0, and the text is never tried as a gauge
// name after that.
std::pair<const PanelWindow*, const PlacedGauge*> PanelLayout::FindPlaced(
    std::string_view name) const {
  const size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    const PanelWindow& window = FindWindow(name.substr(0, colon));
    const std::string_view index = name.substr(colon + 1);
    int number = -1;
    auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), number);
    // Text that is not entirely a number falls through to the same error as a number no gauge has.
    if (error == std::errc() && end == index.data() + index.size())
      for (const PlacedGauge& placed : window.gauges)
        if (placed.number == number) return {&window, &placed};
    throw Error("window " + std::to_string(window.config.number) + " has no gauge " +
                std::string(index));
  }
  // Gauge names must match exactly, and a gauge placed several times is found in the earliest
  // window that has it.
  for (const PanelWindow& window : windows_)
    for (const PlacedGauge& placed : window.gauges)
      if (placed.library->GaugeName() == name) return {&window, &placed};
  throw Error("no gauge " + std::string(name) + " is placed on " + config_.file.string());
}

// Later gauges are painted over earlier ones, which is the order HitAt reverses.
Framebuffer PanelLayout::Picture(Panel& panel, const PanelWindow& window,
                                 const DrawOptions& options) const {
  Framebuffer picture = Backdrop(window.background, options.outside);
  std::map<const Gauge*, Framebuffer> drawn;  // a gauge placed twice is drawn once
  for (const PlacedGauge& placed : window.gauges) {
    const Gauge* gauge = panel.FindGauge(placed.library->GaugeName());
    if (!gauge) continue;  // not installed yet
    auto found = drawn.find(gauge);
    // The panel is asked for a gauge's picture only at its first placement; further placements
    // scale the stored copy.
    if (found == drawn.end()) found = drawn.emplace(gauge, panel.Picture(*gauge)).first;
    DrawScaled(found->second, placed.box, options.sampling, picture);
  }
  return picture;
}

// The outside is put in at the window's own size and then scaled together with the bitmap. Scaling
// is bilinear here whatever sampling the gauges use.
Framebuffer PanelLayout::BackdropAt(const PanelWindow& window, const Outside& outside,
                                    int32_t width, int32_t height) {
  return Resample(Backdrop(window.background, outside), width, height, Sampling::Bilinear);
}

Framebuffer PanelLayout::PictureAt(Panel& panel, const PanelWindow& window,
                                   const DrawOptions& options, const Framebuffer& backdrop) const {
  // The backdrop sets the size of the result, so it must already be at the size wanted, as
  // BackdropAt returns it.
  Framebuffer picture(backdrop.width, backdrop.height);
  // A 640 pixel wide window on a 1280 pixel backdrop gives a factor of 2. The two axes scale
  // separately, so the proportions may change, and the lower bound of 1 avoids dividing by zero.
  const double sx = static_cast<double>(backdrop.width) / std::max(window.Width(), 1);
  const double sy = static_cast<double>(backdrop.height) / std::max(window.Height(), 1);
  std::map<const Gauge*, Framebuffer> drawn;
  // These entries point at pictures held in the map. That works because a std::map does not move
  // its elements when more are added; a growing vector would leave the pointers dangling.
  std::vector<BoxedPicture> boxed;
  for (const PlacedGauge& placed : window.gauges) {
    const Gauge* gauge = panel.FindGauge(placed.library->GaugeName());
    if (!gauge) continue;
    auto found = drawn.find(gauge);
    if (found == drawn.end()) found = drawn.emplace(gauge, panel.Picture(*gauge)).first;
    boxed.push_back({&found->second, ScaledBox(placed.box, sx, sy)});
  }
  Compose(backdrop, boxed, options.sampling, {0, 0, picture.width, picture.height}, picture);
  return picture;
}

GaugePoint PanelLayout::ToGauge(const PlacedGauge& placed, GaugeSize natural, int32_t x,
                                int32_t y) {
  // A window pixel's centre to the gauge pixel it falls in, as nearest sampling draws it; points
  // off the box (a drag that leaves it) map on outside the gauge the same way.
  auto axis = [](int64_t offset, int64_t length, int64_t natural) {
    if (length <= 0) return int32_t{0};
    // Doubling both sides puts the half pixel of the centre into whole numbers. In a box 100 wide
    // showing a gauge 200 wide, offset 10 gives (21 * 200) / 200 = 21.
    const int64_t numerator = (2 * offset + 1) * natural, denominator = 2 * length;
    const int64_t quotient = numerator / denominator;
    // Division rounds toward zero, so negative results are moved down by one. For a box 200 wide
    // and a gauge 100 wide, offset -1 gives -100 / 400, which must be -1; as 0 it would land on
    // the gauge's first pixel.
    return static_cast<int32_t>(numerator % denominator < 0 ? quotient - 1 : quotient);
  };
  return {axis(int64_t{x} - placed.box.x, placed.box.width, natural.width),
          axis(int64_t{y} - placed.box.y, placed.box.height, natural.height)};
}

std::unique_ptr<PanelLayout> PanelLayout::OfGauges(const Panel& panel, const std::string& title,
                                                   const std::vector<Box>& boxes, uint32_t fill) {
  auto layout = std::make_unique<PanelLayout>();
  PanelWindow window;
  window.config.number = 0;
  window.config.title = title;
  // The window is at least 1x1, even with no gauges, and grows to the farthest edges of the boxes.
  int32_t width = 1, height = 1;
  const std::vector<Gauge*> gauges = panel.Gauges();
  // Gauges and boxes are paired by position, and whatever is left over in the longer list is not
  // placed.
  for (size_t i = 0; i < gauges.size() && i < boxes.size(); ++i) {
    const Box& box = boxes[i];
    GaugeLine line;
    line.key = "gauge" + std::to_string(i);
    line.module = line.gauge = std::string(gauges[i]->Name());
    line.x = box.x;
    line.y = box.y;
    window.gauges.push_back({line, static_cast<int>(i), &gauges[i]->Library(), box});
    width = std::max(width, box.x + box.width);
    height = std::max(height, box.y + box.height);
  }
  window.config.gauges.clear();
  for (const PlacedGauge& placed : window.gauges) window.config.gauges.push_back(placed.line);
  // The top byte is set so that the fill is opaque.
  window.background = Framebuffer(width, height, 0xFF000000u | fill);
  // The configuration is copied before the next line moves the window away.
  layout->config_.windows.push_back(window.config);
  layout->windows_.push_back(std::move(window));
  return layout;
}

// Walks the gauges from last to first, because the last one drawn lies on top. The hit points into
// the layout and at the panel's gauge, so it must not outlive either.
std::optional<PanelLayout::Hit> PanelLayout::HitAt(Panel& panel, const PanelWindow& window,
                                                   int32_t x, int32_t y) const {
  for (auto placed = window.gauges.rbegin(); placed != window.gauges.rend(); ++placed) {
    const Box& box = placed->box;
    // The right and bottom edges are outside: a box at x 10 with width 100 takes 10 to 109. The
    // sums are made in 64 bits so that a box far out cannot overflow.
    if (x < box.x || y < box.y || int64_t{x} >= int64_t{box.x} + box.width ||
        int64_t{y} >= int64_t{box.y} + box.height)
      continue;
    Gauge* gauge = panel.FindGauge(placed->library->GaugeName());
    // A gauge that is not installed lets the point through to the one beneath it, just as the
    // drawing leaves it out.
    if (!gauge) continue;
    return Hit{&*placed, gauge, ToGauge(*placed, gauge->Size(), x, y)};
  }
  return std::nullopt;
}

nlohmann::ordered_json PanelLayout::Json(const Panel& panel) const {
  nlohmann::ordered_json windows = nlohmann::ordered_json::array();
  for (const PanelWindow& window : windows_) {
    nlohmann::ordered_json gauges = nlohmann::ordered_json::array();
    for (const PlacedGauge& placed : window.gauges) {
      const Gauge* gauge = panel.FindGauge(placed.library->GaugeName());
      // An installed gauge reports its own size; before Place, the size comes from the module's
      // root image, so the description works either way.
      const GaugeSize natural = gauge ? gauge->Size() : NaturalSize(*placed.library);
      // "index" is the number from the gauge's key, not its position in the list. "box" is in
      // window pixels and "size" in gauge pixels, so the two together give the scale.
      gauges.push_back({{"index", placed.number},
                        {"gauge", std::string(placed.library->GaugeName())},
                        {"module", placed.library->FileName()},
                        {"line", placed.line.line},
                        {"box", {placed.box.x, placed.box.y, placed.box.width, placed.box.height}},
                        {"size", {natural.width, natural.height}}});
    }
    nlohmann::ordered_json json = {{"number", window.config.number},
                                   {"title", window.config.title},
                                   {"ident", window.config.ident},
                                   {"visible", window.config.visible},
                                   {"size", {window.Width(), window.Height()}},
                                   {"background", window.bitmap.filename().string()},
                                   {"gauges", gauges}};
    windows.push_back(std::move(json));
  }
  return windows;
}

}  // namespace panel::panels
