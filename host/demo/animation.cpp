// Animated WebP through libwebp's animation encoder, one frame at a time.
#include "host/demo/animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <string>

#include "host/core/error.h"
#include "host/core/replace_file.h"

namespace panel::demo {

struct Animation::Encoder {
  WebPAnimEncoder* encoder = nullptr;
  WebPConfig config{};
  ~Encoder() {
    if (encoder) WebPAnimEncoderDelete(encoder);
  }
};

Animation::Animation(int32_t width, int32_t height, double framesPerSecond)
    : encoder_(std::make_unique<Encoder>()),
      width_(width),
      height_(height),
      frameMilliseconds_(1000.0 / framesPerSecond) {
  if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond))
    throw Error("animation: the frame rate must be above 0");
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&encoder_->config))
    throw Error("animation: libwebp does not match the version built against");
  options.anim_params.loop_count = 0;
  options.anim_params.bgcolor = 0xFF000000u;
  // A key frame now and then lets a browser seek without decoding from the start.
  options.kmin = 9;
  options.kmax = 17;
  encoder_->config.quality = 80;
  encoder_->config.method = 2;  // fast: the demo must stay quick on one core
  encoder_->encoder = WebPAnimEncoderNew(width, height, &options);
  if (!encoder_->encoder) throw Error("animation: cannot start the WebP encoder");
}

Animation::~Animation() = default;

void Animation::Add(const Framebuffer& frame) {
  if (frame.width != width_ || frame.height != height_)
    throw Error("animation: a frame of " + std::to_string(frame.width) + "x" +
                std::to_string(frame.height) + " in an animation of " + std::to_string(width_) +
                "x" + std::to_string(height_));
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) throw Error("animation: cannot make a WebP picture");
  picture.use_argb = 1;
  picture.width = width_;
  picture.height = height_;
  // 0xFFRRGGBB words lie in memory as B, G, R, A.
  const bool imported =
      WebPPictureImportBGRA(&picture, reinterpret_cast<const uint8_t*>(frame.pixels.data()),
                            width_ * 4) != 0;
  const int timestamp = static_cast<int>(std::lround(frames_ * frameMilliseconds_));
  const bool added =
      imported && WebPAnimEncoderAdd(encoder_->encoder, &picture, timestamp, &encoder_->config);
  const std::string why = added ? "" : WebPAnimEncoderGetError(encoder_->encoder);
  WebPPictureFree(&picture);
  if (!added) throw Error("animation: frame " + std::to_string(frames_ + 1) + ": " + why);
  ++frames_;
}

void Animation::Write(const std::filesystem::path& file, double holdSeconds) {
  const int end = static_cast<int>(std::lround(frames_ * frameMilliseconds_ + holdSeconds * 1000));
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAdd(encoder_->encoder, nullptr, end, nullptr) ||
      !WebPAnimEncoderAssemble(encoder_->encoder, &data)) {
    throw Error(file.string() + ": cannot assemble the animation (" +
                WebPAnimEncoderGetError(encoder_->encoder) + ")");
  }
  try {
    ReplaceFile(file, {reinterpret_cast<const char*>(data.bytes), data.size});
  } catch (const Error&) {
    WebPDataClear(&data);
    throw;
  }
  WebPDataClear(&data);
}

}  // namespace panel::demo
