// The fast drawing path: run-length copies and fixed-point filtered sampling from prepared forms.
#pragma once

#include "host/render/placement.h"
#include "host/render/prepared.h"
#include "host/render/scene.h"

namespace panel::render {

// Each draws only inside `clip` (within the frame), and every pixel it draws comes out as an
// unclipped draw would make it: sampling walks start where they would start unclipped.
void DrawImageFast(const CopyForm& image, ImagePlacement place, bool transparent,
                   Framebuffer& frame, const PixelRect& clip);
void DrawNeedleFast(const TurnForm& needleImage, const ElementHeader& needle, double angle,
                    Framebuffer& frame, const PixelRect& clip);
void DrawSpriteFast(const TextureForm& texture, const MaskForm& mask, const SpriteElement& sprite,
                    const DrawnValues& values, Framebuffer& frame, const PixelRect& clip);

}  // namespace panel::render
