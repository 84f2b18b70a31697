// SPDX-License-Identifier: MIT
// The compositor front and the PNG reader and writer (libpng; stb's on Windows).
#include "host/core/picture.h"

#if PANEL_HAVE_PNG
#include <png.h>
#elif PANEL_HAVE_STB_PNG
#include <stb_image.h>
#include <stb_image_write.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/core/error.h"
#include "host/core/replace_file.h"
#if PANEL_HAVE_PNG
#include <unistd.h>

#include "host/core/library_on_demand.h"
#elif PANEL_HAVE_STB_PNG
#include <io.h>
#endif
#if PANEL_HAVE_PNG || PANEL_HAVE_STB_PNG
#include "host/core/regular_file.h"
#endif

#if PANEL_HAVE_RENDERER
#include "host/render/renderer.h"
#endif

namespace panel {

#if PANEL_HAVE_RENDERER
// Turns gauge scenes into pixels and moves framebuffers to and from PNG files, with the variant of
// each step chosen at build time. Compositor passes a scene to the renderer in its State, or, in a
// build without one, copies bitmaps into the frame itself. Writing encodes the whole picture in
// memory before ReplaceFile gets the bytes. Reading opens the file through OpenRegularFile, checks
// the declared size with PictureSizeProblem, then decodes. In the libpng variant LoadPng comes
// first, so that a library that cannot be opened is reported with the file's name.
struct Compositor::State {
  Renderer renderer;
};

void Compositor::Draw(const GaugeScene& scene, Framebuffer& frame) {
  state_->renderer.Draw(scene, frame);
}
#else
// Without the renderer only static images and sliders are drawn: enough to see a quadrant.
struct Compositor::State {};

// Elements are painted in list order, so a later one covers an earlier one. The frame is not
// cleared first: pixels that no bitmap covers keep what they held.
void Compositor::Draw(const GaugeScene& scene, Framebuffer& frame) {
  if (!scene.bitmaps) return;
  for (const SceneElement& drawn : scene.elements) {
    const ElementHeader* element = drawn.element;
    if (drawn.values.hidden || (element->kind != StaticImage && element->kind != Slider)) continue;
    const Bitmap* bitmap = scene.bitmaps->Find(static_cast<uint32_t>(element->imageId));
    if (!bitmap) continue;
    double left = element->position.x, top = element->position.y;
    if (element->kind == Slider) {
      // The cast rests on the kind tested just above. A slider moves by value times scale: a value
      // of 10 with xScale 0.5 shifts it 5 pixels right.
      const auto* slider = reinterpret_cast<const SliderElement*>(element);
      left += drawn.values.x * slider->xScale;
      top += drawn.values.y * slider->yScale;
    }
    // NaN would pass through the clamp below unchanged, and converting it to an integer is
    // undefined.
    if (!std::isfinite(left) || !std::isfinite(top)) continue;
    // Rounds to the nearest pixel, halves upward: 2.5 gives 3 and -2.5 gives -2. The clamp keeps
    // the value within int64_t, with room to add the bitmap's coordinates.
    const auto x0 = static_cast<int64_t>(std::floor(std::clamp(left, -1e9, 1e9) + 0.5));
    const auto y0 = static_cast<int64_t>(std::floor(std::clamp(top, -1e9, 1e9) + 0.5));
    for (int32_t y = 0; y < bitmap->height; ++y)
      for (int32_t x = 0; x < bitmap->width; ++x) {
        const int64_t fx = x0 + x, fy = y0 + y;
        if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) continue;
        const uint32_t colour = bitmap->Pixel(x, y);
        // With the Transparent flag a pixel of value 0 leaves what lies beneath; without it the
        // same pixel is written as opaque black, 0xFF000000.
        if ((element->flags & Transparent) && colour == 0) continue;
        frame.pixels[static_cast<size_t>(fy) * frame.width + fx] = 0xFF000000u | colour;
      }
  }
}
#endif

// The sides are compared first, so for positive sizes the product stays small enough not to
// overflow. 16384 x 4096 is exactly the largest area and passes; 16384 x 4097 is refused. Zero
// passes too, which is why WritePng tests for an empty picture itself.
std::string PictureSizeProblem(int64_t width, int64_t height) {
  if (width <= kLargestPictureSide && height <= kLargestPictureSide &&
      width * height <= kLargestPictureArea)
    return "";
  return std::to_string(width) + "x" + std::to_string(height) +
         " pixels, more than a picture may have (" + std::to_string(kLargestPictureSide) +
         " a side, " + std::to_string(kLargestPictureArea) + " in all)";
}

std::string PicturesIncomplete() {
#if PANEL_HAVE_RENDERER
  // The macro that selects Draw also selects this answer, so the two agree in every build.
  return "";
#else
  return "this build of the host has no renderer: it draws only static images and sliders";
#endif
}

// Constructor and destructor are defined here because unique_ptr needs the complete State to
// delete it, and the header only declares that type.
Compositor::Compositor() : state_(std::make_unique<State>()) {}
Compositor::~Compositor() = default;

#if PANEL_HAVE_PNG
namespace {

// libpng, and zlib which it brings, are opened the first time a PNG is written or read: a
// headless run that writes none never maps them.
// clang-format off
#define PANEL_PNG_CALLS(X) \
  X(png_create_info_struct) \
  X(png_create_write_struct) \
  X(png_destroy_write_struct) \
  X(png_error) \
  X(png_get_error_ptr) \
  X(png_get_io_ptr) \
  X(png_image_begin_read_from_stdio) \
  X(png_image_finish_read) \
  X(png_image_free) \
  X(png_longjmp) \
  X(png_set_IHDR) \
  X(png_set_bgr) \
  X(png_set_filler) \
  X(png_set_filter) \
  X(png_set_longjmp_fn) \
  X(png_set_sRGB) \
  X(png_set_write_fn) \
  X(png_write_end) \
  X(png_write_info) \
  X(png_write_row)
// clang-format on

struct PngCalls {
  // One list makes both these pointers and their loader, so a further libpng call is added to
  // PANEL_PNG_CALLS alone.
  PANEL_PNG_CALLS(PANEL_CALL_POINTER)
};

LibraryOnDemand pngLibrary("libpng16.so.16", "cannot write or read PNG");

PANEL_CALLS_LOADER(PngCalls, Png, pngLibrary, PANEL_PNG_CALLS)

// Opens libpng for a file, or throws Error naming the file and the library.
void LoadPng(const std::filesystem::path& file) {
  try {
    Png();
  } catch (const Error& error) {
    throw Error(file.string() + ": " + error.what());
  }
}

// libpng holds this object as both its error pointer and its output pointer. It belongs to
// WritePng, outside the function that calls setjmp, so its contents survive the jump back.
struct PngSink {
  std::vector<uint8_t> bytes;
  std::string failure;
};

void Append(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<PngSink*>(Png().png_get_io_ptr(png));
  // An exception must not unwind through libpng's C frames, so lack of memory is turned into a
  // libpng error, which ends in Fail.
  try {
    sink->bytes.insert(sink->bytes.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    Png().png_error(png, "out of memory");
  }
}

// Needed although it does nothing: given a null flush function, libpng would use its own, which
// takes the output pointer for a FILE.
void Flush(png_structp) {}

// libpng requires that an error handler never returns. The message is copied before the jump,
// while it is still valid.
[[noreturn]] void Fail(png_structp png, png_const_charp message) {
  static_cast<PngSink*>(Png().png_get_error_ptr(png))->failure = message;
  Png().png_longjmp(png, 1);
  std::abort();  // not reached: libpng jumps back to EncodePng
}

// The frame as an 8-bit RGB PNG in memory, its rows read where they lie (libpng drops each
// pixel's fourth byte). Empty, with `sink.failure` set, when libpng fails.
void EncodePng(const Framebuffer& frame, PngRows rows, PngSink& sink) {
  png_structp png = Png().png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, Fail, nullptr);
  png_infop info = png ? Png().png_create_info_struct(png) : nullptr;
  // info is null when either creation failed, so one test covers both.
  if (!info) {
    Png().png_destroy_write_struct(&png, nullptr);
    sink.failure = "out of memory";
    return;
  }
  // Has to precede the calls below that can fail, and to stand in this function, since jumping
  // into a function that has returned is undefined. A libpng error makes setjmp return a second
  // time, now with 1, and the branch cleans up.
  if (setjmp(*Png().png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    Png().png_destroy_write_struct(&png, &info);
    // Drops the partial output, because WritePng takes empty bytes as the sign of failure.
    sink.bytes.clear();
    return;
  }
  Png().png_set_write_fn(png, &sink, Append, Flush);
  Png().png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
                     static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  Png().png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (rows == PngRows::Unfiltered) Png().png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  Png().png_write_info(png, info);
  // Little-endian 0xAARRGGBB words are the bytes B, G, R, A.
  Png().png_set_bgr(png);
  // On writing, a filler after the colours means that the fourth byte is skipped. 0xFF112233 lies
  // in memory as 33 22 11 FF and goes out as 11 22 33.
  Png().png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int32_t y = 0; y < frame.height; ++y) {
    // Widened before the multiplication, so that the offset is not computed in 32 bits. Rows
    // follow each other without padding.
    const uint32_t* row = frame.pixels.data() + static_cast<size_t>(y) * frame.width;
    Png().png_write_row(png, reinterpret_cast<png_const_bytep>(row));
  }
  Png().png_write_end(png, nullptr);
  Png().png_destroy_write_struct(&png, &info);
}

}  // namespace

void WritePng(const Framebuffer& frame, const std::filesystem::path& file, PngRows rows) {
  if (frame.width <= 0 || frame.height <= 0)
    throw Error(file.string() + ": nothing to write, the picture is empty");
  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  LoadPng(file);
  // Encoded in memory first, so that the file is replaced whole or not at all.
  PngSink sink;
  EncodePng(frame, rows, sink);
  if (sink.bytes.empty()) throw Error(file.string() + ": cannot write PNG: " + sink.failure);
  ReplaceFile(file, {reinterpret_cast<const char*>(sink.bytes.data()), sink.bytes.size()});
}

Framebuffer ReadPng(const std::filesystem::path& file) {
  LoadPng(file);
  std::string problem;
  const int descriptor = OpenRegularFile(file, problem);
  if (descriptor < 0) throw Error(file.string() + ": cannot read PNG: " + problem);
  // From here the stream owns the descriptor, and fclose closes both. If fdopen fails there is no
  // stream to do so, hence the close by hand below.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(::fdopen(descriptor, "rb"),
                                                               std::fclose);
  if (!stream) {
    // Saved before the close, which may change errno.
    const std::string reason = std::strerror(errno);
    ::close(descriptor);
    throw Error(file.string() + ": cannot read PNG: " + reason);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!Png().png_image_begin_read_from_stdio(&image, stream.get()))
    throw Error(file.string() + ": cannot read PNG: " + image.message);
  // The header's size is checked before any pixel is made.
  if (const std::string problem = PictureSizeProblem(image.width, image.height); !problem.empty()) {
    // png_image has no destructor, so what the begun read holds must be released before the throw.
    Png().png_image_free(&image);
    throw Error(file.string() + ": cannot read PNG: it declares " + problem);
  }
  image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  Framebuffer frame(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
  // A row stride of 0 means tightly packed rows, as the Framebuffer has them. No background colour
  // is needed because the format keeps alpha.
  if (!Png().png_image_finish_read(&image, nullptr, frame.pixels.data(), 0, nullptr)) {
    Png().png_image_free(&image);
    throw Error(file.string() + ": cannot read PNG: " + image.message);
  }
  return frame;
}

#elif PANEL_HAVE_STB_PNG
namespace {

void Append(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(context);
  bytes->insert(bytes->end(), static_cast<unsigned char*>(data),
                static_cast<unsigned char*>(data) + size);
}

}  // namespace

// The same opaque RGB picture as libpng writes; stb chooses each row's filter itself.
void WritePng(const Framebuffer& frame, const std::filesystem::path& file, PngRows) {
  if (frame.width <= 0 || frame.height <= 0)
    throw Error(file.string() + ": nothing to write, the picture is empty");
  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  std::vector<unsigned char> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
  // Stops at the shorter of the two buffers; bytes not reached stay 0, which is black.
  for (size_t i = 0; i < frame.pixels.size() && i * 3 < rgb.size(); ++i) {
    const uint32_t pixel = frame.pixels[i];
    // The narrowing cast keeps the low eight bits: 0xFF112233 becomes 11, 22, 33, and alpha is
    // dropped.
    rgb[i * 3] = static_cast<unsigned char>(pixel >> 16);
    rgb[i * 3 + 1] = static_cast<unsigned char>(pixel >> 8);
    rgb[i * 3 + 2] = static_cast<unsigned char>(pixel);
  }
  std::vector<unsigned char> bytes;
  if (!stbi_write_png_to_func(Append, &bytes, frame.width, frame.height, 3, rgb.data(),
                              frame.width * 3) ||
      bytes.empty())
    throw Error(file.string() + ": cannot write PNG: the encoder failed");
  ReplaceFile(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// stb is built with its PNG decoder only (host/windows/stb_implementation.c).
Framebuffer ReadPng(const std::filesystem::path& file) {
  std::string problem;
  const int descriptor = OpenRegularFile(file, problem);
  if (descriptor < 0) throw Error(file.string() + ": cannot read PNG: " + problem);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(::_fdopen(descriptor, "rb"),
                                                               std::fclose);
  if (!stream) {
    const std::string reason = std::strerror(errno);
    ::_close(descriptor);
    throw Error(file.string() + ": cannot read PNG: " + reason);
  }
  // stbi_info_from_file puts the stream back where it was, so the load starts at the header again.
  // If it cannot read the header, nothing is thrown yet: the load then fails and supplies the
  // reason.
  int width = 0, height = 0, channels = 0;
  // The header's size is checked before any pixel is made.
  if (stbi_info_from_file(stream.get(), &width, &height, &channels)) {
    if (const std::string size = PictureSizeProblem(width, height); !size.empty())
      throw Error(file.string() + ": cannot read PNG: it declares " + size);
  }
  // The 4 asks for RGBA whatever the file holds, so the loop may step four bytes per pixel;
  // channels receives the file's own count.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_file(stream.get(), &width, &height, &channels, 4), stbi_image_free);
  if (!pixels) throw Error(file.string() + ": cannot read PNG: " + stbi_failure_reason());
  Framebuffer frame(width, height);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const stbi_uc* rgba = pixels.get() + i * 4;
    frame.pixels[i] = static_cast<uint32_t>(rgba[3]) << 24 | static_cast<uint32_t>(rgba[0]) << 16 |
                      static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
  }
  return frame;
}

#else
// A build without a PNG library reports its states as JSON only.
void WritePng(const Framebuffer&, const std::filesystem::path& file, PngRows) {
  // Keeps the signature of the other builds, so callers compile unchanged and get an Error at the
  // time of use.
  throw Error(file.string() + ": cannot write PNG: this build of the host has no PNG support");
}

Framebuffer ReadPng(const std::filesystem::path& file) {
  throw Error(file.string() + ": cannot read PNG: this build of the host has no PNG support");
}
#endif

}  // namespace panel
