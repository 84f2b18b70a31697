// SPDX-License-Identifier: MIT
// Animated WebP from frames encoded side by side on a few threads, joined in order by libwebpmux.
#include "host/demo/animation.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif
#include <vector>

#include "host/core/error.h"
#include "host/core/replace_file.h"
#include "host/demo/frame_coder.h"
#include "host/demo/webp_library.h"

namespace panel::demo {
namespace {

// A key frame, which shows the frame whole, every 17 frames stops the small losses of frames
// encoded as changes from adding up.
constexpr int32_t kKeySpacing = 17;
// Against 80 it takes a tenth less of the demo's time on one core for a tenth fewer bytes, and
// loses a quarter of a dB (31.6 against 31.8 dB PSNR over the whole flight, against the frames
// as drawn); fewer segments, no loop filter or more partitions saved less and cost bytes, and
// lossless changes, though faster still, took two fifths more bytes and more memory than the demo
// may take.
constexpr float kQuality = 70;
// The fastest: against method 2 it takes a third less of the encoding's time for a fifth more
// bytes, and looks the same (33.9 dB PSNR both, against the frames kept losslessly).
constexpr int kMethod = 0;
// Each thread holds a frame and libwebp's work for it (about 3.5 MB at the demo's size): a fifth
// would bring the demo too near the memory it may take, for a tenth of its time at most.
constexpr unsigned kMostThreads = 2;

bool IsKey(int32_t number) { return (number - 1) % kKeySpacing == 0; }

struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebP().WebPMuxDelete(mux); }
};

}  // namespace

unsigned EncodingThreads() {
  unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    cores = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  return std::clamp(cores, 1u, kMostThreads);
}

struct Animation::Encoder {
  // A frame handed over, kept until its own encoding and that of the frame after (which is
  // encoded as the change from it) are done.
  struct Held {
    Framebuffer frame;
    int users = 0;
  };

  int32_t width = 0;
  int32_t height = 0;
  double frameMilliseconds = 0;
  size_t mostHeld = 0;

  std::mutex lock;
  std::condition_variable changed;
  std::deque<Held> held;  // frames firstHeld, firstHeld + 1, ...; references stay valid
  int32_t firstHeld = 1;
  int32_t added = 0;
  int32_t nextToEncode = 1;
  std::vector<Framebuffer> spare;  // buffers no encoding needs any more
  std::vector<CodedFrame> coded;   // by frame number - 1
  bool closing = false;
  std::optional<std::pair<int32_t, std::string>> failure;  // the first frame refused, and why
  std::vector<std::thread> workers;  // last: they start once everything above is made

  ~Encoder() { Close(); }

  void Close() {
    {
      std::lock_guard guard(lock);
      closing = true;
    }
    changed.notify_all();
    for (std::thread& worker : workers)
      if (worker.joinable()) worker.join();
  }

  Held& HeldFrame(int32_t number) { return held[static_cast<size_t>(number - firstHeld)]; }

  void Fail(int32_t number, std::string why) {
    if (!failure || number < failure->first) failure.emplace(number, std::move(why));
  }
  std::string FailureText() const {
    return "animation: frame " + std::to_string(failure->first) + ": " + failure->second;
  }

  void Run() {
    FrameCoder coder(kQuality, kMethod);
    std::unique_lock guard(lock);
    for (;;) {
      changed.wait(guard, [&] { return closing || nextToEncode <= added; });
      if (nextToEncode > added) return;
      const int32_t number = nextToEncode++;
      const bool key = IsKey(number);
      const Framebuffer& frame = HeldFrame(number).frame;
      const Framebuffer* previous = key ? nullptr : &HeldFrame(number - 1).frame;
      const bool skip = failure && failure->first < number;
      guard.unlock();
      std::optional<std::string> why;
      CodedFrame result;
      if (!skip) {
        if (frame.width != width || frame.height != height) {
          why = "a frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                " in an animation of " + std::to_string(width) + "x" + std::to_string(height);
        } else if (!previous || (previous->width == width && previous->height == height)) {
          // (A previous frame of the wrong size is that frame's own failure.)
          try {
            result = coder.Code(previous, frame);
          } catch (const Error& error) {
            why = error.what();
          }
        }
      }
      guard.lock();
      if (why) Fail(number, std::move(*why));
      coded[static_cast<size_t>(number - 1)] = std::move(result);
      --HeldFrame(number).users;
      if (previous) --HeldFrame(number - 1).users;
      while (!held.empty() && held.front().users == 0) {
        spare.push_back(std::move(held.front().frame));
        held.pop_front();
        ++firstHeld;
      }
      changed.notify_all();
    }
  }
};

Animation::Animation(int32_t width, int32_t height, double framesPerSecond)
    : encoder_(std::make_unique<Encoder>()) {
  WebP();  // the libraries, before any frame is taken
  if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond))
    throw Error("animation: the frame rate must be above 0");
  if (width <= 0 || height <= 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
    throw Error("animation: a WebP animation cannot be " + std::to_string(width) + "x" +
                std::to_string(height));
  encoder_->width = width;
  encoder_->height = height;
  encoder_->frameMilliseconds = 1000.0 / framesPerSecond;
  const unsigned threads = EncodingThreads();
  // Every thread's frame and the one before the first of them.
  encoder_->mostHeld = threads + 1;
  for (unsigned i = 0; i < threads; ++i)
    encoder_->workers.emplace_back([encoder = encoder_.get()] { encoder->Run(); });
}

Animation::~Animation() = default;

Framebuffer Animation::Add(Framebuffer frame) {
  Encoder& encoder = *encoder_;
  std::unique_lock guard(encoder.lock);
  if (encoder.closing) throw Error("animation: a frame after the animation was written");
  encoder.changed.wait(guard,
                       [&] { return encoder.failure || encoder.held.size() < encoder.mostHeld; });
  if (encoder.failure) throw Error(encoder.FailureText());
  const int32_t number = ++encoder.added;
  encoder.held.push_back({std::move(frame), IsKey(number + 1) ? 1 : 2});
  encoder.coded.emplace_back();
  frames_ = number;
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
  if (encoder.closing) throw Error(file.string() + ": the animation was written already");
  encoder.Close();
  encoder.held.clear();
  encoder.spare.clear();
  if (encoder.failure) throw Error(file.string() + ": " + encoder.FailureText());
  if (frames_ == 0) throw Error(file.string() + ": the animation has no frames");
  const WebPCalls& webp = WebP();
  const std::unique_ptr<WebPMux, MuxDeleter> mux(webp.WebPNewInternal(WEBP_MUX_ABI_VERSION));
  if (!mux) throw Error(file.string() + ": cannot start the WebP muxer");
  const WebPMuxAnimParams params{.bgcolor = 0xFF000000u, .loop_count = 0};
  bool made = webp.WebPMuxSetCanvasSize(mux.get(), encoder.width, encoder.height) == WEBP_MUX_OK &&
              webp.WebPMuxSetAnimationParams(mux.get(), &params) == WEBP_MUX_OK;
  auto timestamp = [&](int32_t number) {
    return static_cast<int>(std::lround((number - 1) * encoder.frameMilliseconds));
  };
  const int end =
      static_cast<int>(std::lround(frames_ * encoder.frameMilliseconds + holdSeconds * 1000));
  for (int32_t number = 1; made && number <= frames_; ++number) {
    const CodedFrame& frame = encoder.coded[static_cast<size_t>(number - 1)];
    WebPMuxFrameInfo info{};
    info.bitstream = {frame.webp.data(), frame.webp.size()};
    info.x_offset = frame.place.left;
    info.y_offset = frame.place.top;
    info.duration = (number == frames_ ? end : timestamp(number + 1)) - timestamp(number);
    info.id = WEBP_CHUNK_ANMF;
    info.dispose_method = WEBP_MUX_DISPOSE_NONE;
    info.blend_method = frame.key ? WEBP_MUX_NO_BLEND : WEBP_MUX_BLEND;
    made = webp.WebPMuxPushFrame(mux.get(), &info, 0) == WEBP_MUX_OK;
  }
  WebPData data;
  WebPDataInit(&data);
  if (!made || webp.WebPMuxAssemble(mux.get(), &data) != WEBP_MUX_OK)
    throw Error(file.string() + ": cannot assemble the animation");
  try {
    ReplaceFile(file, {reinterpret_cast<const char*>(data.bytes), data.size});
  } catch (const Error&) {
    webp.WebPFree(const_cast<uint8_t*>(data.bytes));
    throw;
  }
  webp.WebPFree(const_cast<uint8_t*>(data.bytes));
  encoder.coded.clear();
  encoder.coded.shrink_to_fit();
#ifdef __GLIBC__
  // What the encoding threads freed stays with the process until handed back.
  ::malloc_trim(0);
#endif
}

}  // namespace panel::demo
