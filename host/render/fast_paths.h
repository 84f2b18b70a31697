// SPDX-License-Identifier: MIT
// The fast drawing path: run-length copies and fixed-point filtered sampling from prepared forms.
#pragma once

#include <array>
#include <vector>

#include "host/render/placement.h"
#include "host/render/prepared.h"
#include "host/render/scene.h"
#include "host/render/texture_sampling.h"

namespace panel::render {

// The pixels a sprite drawn later in the same pass writes whatever lies under them: its mask's
// pixels that are not see-through, at the sprite's place. Draws before it may leave them alone.
struct Cover {
  const MaskForm* mask = nullptr;  // none: nothing is covered
  int64_t left = 0;
  int64_t top = 0;
  // And an image copied later in the same pass at a whole-pixel place: the pixels it copies, its
  // shown runs when it is see-through and its whole box otherwise.
  const CopyForm* image = nullptr;
  ImagePlacement imagePlace{};
  bool imageSeeThrough = false;
};

// Each draws only inside `clip` (within the frame), and every pixel it draws comes out as an
// unclipped draw would make it: sampling walks start where they would start unclipped. Pixels
// under the cover may be left as they were.
void FillFast(uint32_t colour, Framebuffer& frame, const PixelRect& clip, const Cover& cover);
void DrawImageFast(const CopyForm& image, ImagePlacement place, bool transparent,
                   Framebuffer& frame, const PixelRect& clip, const Cover& cover = {});
// Eight pixels at a time with AVX2, where the level allows it; every level lays the same pixels.
void DrawNeedleFast(const TurnForm& needleImage, const ElementHeader& needle, double angle,
                    Framebuffer& frame, const PixelRect& clip, SimdLevel simd);
// How far a sphere's window row has been drawn in pieces since the sphere last moved.
enum class RowState : uint8_t { Unseen, Drawn, Kept };
// What a sphere's draw keeps for the next, made again whenever the sphere, its mask, its texture or
// the frame is not the one it was made for: the flat runs of its steps, where each row's walks
// start, and the rows sampled so far.
struct SphereWalks {
  FlatRuns flat;
  // The texture's wide reaches made so far, by the way walks go and the aspect (2, 4 or 8): a
  // sphere that rolls to and fro across the bound of two aspects makes each once.
  uint64_t wideSerial = 0;
  std::array<std::vector<uint8_t>, 12> wide;
  uint64_t maskSerial = 0;  // a mask made anew at the same address is another mask
  uint64_t textureSerial = 0;
  int64_t left = 0, top = 0;
  int32_t frameWidth = 0, frameHeight = 0;
  SourceMap map;
  std::vector<FixedWalk> starts;  // per run of the mask's window
  // The sampled pixels of whole window rows, run after run, for areas drawn again under a sphere
  // that has not moved, and per mask row whether a piece of it was drawn since the sphere moved
  // and whether the row is kept here.
  std::vector<uint32_t> rowPixels;
  std::vector<size_t> rowPixelsAt;  // per run of the mask's window
  std::vector<RowState> rows;       // per mask row
  std::vector<WalkRun> runs;        // of the draw under way, sampled at its end
};

void DrawSpriteFast(const TextureForm& texture, const MaskForm& mask, const SpriteElement& sprite,
                    const DrawnValues& values, Framebuffer& frame, const PixelRect& clip,
                    SimdLevel simd, SphereWalks& kept);

}  // namespace panel::render
