// SPDX-License-Identifier: MIT
// The plain drawing path: every pixel computed directly from the bitmaps, in floating point.
#pragma once

#include "host/render/placement.h"
#include "host/render/scene.h"

namespace panel::render {

void DrawImageGeneric(const Bitmap& bitmap, ImagePlacement place, bool transparent,
                      Framebuffer& frame);
void DrawNeedleGeneric(const Bitmap& bitmap, const ElementHeader& needle, double angle,
                       bool transparent, Framebuffer& frame);
void DrawSpriteGeneric(const Bitmap& texture, const Bitmap& mask, const SpriteElement& sprite,
                       const DrawnValues& values, Framebuffer& frame);

}  // namespace panel::render
