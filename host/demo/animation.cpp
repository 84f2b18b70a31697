// SPDX-License-Identifier: MIT
// Animated WebP through libwebp's animation encoder, fed frame by frame through a bounded queue.
#include "host/demo/animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/error.h"
#include "host/core/replace_file.h"

namespace panel::demo {
namespace {

// Frames waiting for the encoder: one lets the flight draw the next frame while the encoder works;
// the encoder being the slower, more would only cost memory.
constexpr size_t kQueued = 1;

}  // namespace

struct Animation::Encoder {
  WebPAnimEncoder* encoder = nullptr;
  WebPConfig config{};
  int32_t width = 0;
  int32_t height = 0;
  double frameMilliseconds = 0;

  std::mutex lock;
  std::condition_variable changed;
  std::deque<Framebuffer> queued;
  std::vector<Framebuffer> spare;  // buffers the encoder is done with
  bool closing = false;
  int32_t encoded = 0;
  std::optional<std::string> failure;  // the first frame that could not be encoded, and why
  std::thread worker;                  // last: it starts once everything above is made

  ~Encoder() {
    Close();
    if (encoder) WebPAnimEncoderDelete(encoder);
  }

  void Close() {
    {
      std::lock_guard guard(lock);
      closing = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
  }

  void Run() {
    std::unique_lock guard(lock);
    for (;;) {
      changed.wait(guard, [&] { return closing || !queued.empty(); });
      if (queued.empty()) return;
      Framebuffer frame = std::move(queued.front());
      queued.pop_front();
      const int32_t number = encoded + 1;
      const bool skip = failure.has_value();
      guard.unlock();
      changed.notify_all();
      std::optional<std::string> why;
      if (!skip) why = Encode(frame, number);
      guard.lock();
      if (why && !failure) failure = "animation: frame " + std::to_string(number) + ": " + *why;
      ++encoded;
      spare.push_back(std::move(frame));
      changed.notify_all();
    }
  }

  // Nothing when the frame went in, else why not.
  std::optional<std::string> Encode(Framebuffer& frame, int32_t number) {
    if (frame.width != width || frame.height != height)
      return "a frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
             " in an animation of " + std::to_string(width) + "x" + std::to_string(height);
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return "cannot make a WebP picture";
    // 0xFFRRGGBB words are libwebp's own ARGB: the encoder reads the frame where it lies.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    picture.argb = frame.pixels.data();
    picture.argb_stride = width;
    const int timestamp = static_cast<int>(std::lround((number - 1) * frameMilliseconds));
    if (WebPAnimEncoderAdd(encoder, &picture, timestamp, &config)) return std::nullopt;
    return WebPAnimEncoderGetError(encoder);
  }
};

Animation::Animation(int32_t width, int32_t height, double framesPerSecond)
    : encoder_(std::make_unique<Encoder>()) {
  if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond))
    throw Error("animation: the frame rate must be above 0");
  encoder_->width = width;
  encoder_->height = height;
  encoder_->frameMilliseconds = 1000.0 / framesPerSecond;
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&encoder_->config))
    throw Error("animation: libwebp does not match the version built against");
  options.anim_params.loop_count = 0;
  options.anim_params.bgcolor = 0xFF000000u;
  // A key frame every 17 frames stops the small losses of frames encoded as changes from adding
  // up. Each frame that may become a key frame is encoded twice, whole and as a change, to keep
  // the smaller: one such frame per key frame, not eight.
  options.kmin = 16;
  options.kmax = 17;
  encoder_->config.quality = 80;
  encoder_->config.method = 2;  // fast: the demo must stay quick
  // libwebp's own second thread analyses the frame and packs its alpha; its output is the same
  // byte for byte as with one thread.
  encoder_->config.thread_level = 1;
  encoder_->encoder = WebPAnimEncoderNew(width, height, &options);
  if (!encoder_->encoder) throw Error("animation: cannot start the WebP encoder");
  encoder_->worker = std::thread([encoder = encoder_.get()] { encoder->Run(); });
}

Animation::~Animation() = default;

Framebuffer Animation::Add(Framebuffer frame) {
  Encoder& encoder = *encoder_;
  std::unique_lock guard(encoder.lock);
  if (encoder.closing) throw Error("animation: a frame after the animation was written");
  encoder.changed.wait(guard, [&] { return encoder.failure || encoder.queued.size() < kQueued; });
  if (encoder.failure) throw Error(*encoder.failure);
  encoder.queued.push_back(std::move(frame));
  ++frames_;
  Framebuffer next;
  if (!encoder.spare.empty()) {
    next = std::move(encoder.spare.back());
    encoder.spare.pop_back();
  }
  guard.unlock();
  encoder.changed.notify_all();
  return next;
}

void Animation::Write(const std::filesystem::path& file, double holdSeconds) {
  Encoder& encoder = *encoder_;
  if (!encoder.encoder) throw Error(file.string() + ": the animation was written already");
  encoder.Close();
  encoder.spare.clear();
  if (encoder.failure) throw Error(file.string() + ": " + *encoder.failure);
  const int end =
      static_cast<int>(std::lround(frames_ * encoder.frameMilliseconds + holdSeconds * 1000));
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAdd(encoder.encoder, nullptr, end, nullptr) ||
      !WebPAnimEncoderAssemble(encoder.encoder, &data)) {
    throw Error(file.string() + ": cannot assemble the animation (" +
                WebPAnimEncoderGetError(encoder.encoder) + ")");
  }
  try {
    ReplaceFile(file, {reinterpret_cast<const char*>(data.bytes), data.size});
  } catch (const Error&) {
    WebPDataClear(&data);
    throw;
  }
  WebPDataClear(&data);
  // The encoder's canvases and encoded frames are not needed once the file is made.
  WebPAnimEncoderDelete(encoder.encoder);
  encoder.encoder = nullptr;
#ifdef __GLIBC__
  // What the encoder's thread freed stays with the process until handed back.
  ::malloc_trim(0);
#endif
}

}  // namespace panel::demo
