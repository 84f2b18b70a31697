// The fast drawing path: run-length copies and fixed-point filtered sampling from prepared forms.
#pragma once

#include "host/render/placement.h"
#include "host/render/prepared.h"
#include "host/render/scene.h"

namespace panel::render {

void DrawImageFast(const CopyForm& image, ImagePlacement place, bool transparent,
                   Framebuffer& frame);
void DrawNeedleFast(const TurnForm& needleImage, const ElementHeader& needle, double angle,
                    Framebuffer& frame);
void DrawSpriteFast(const TextureForm& texture, const MaskForm& mask, const SpriteElement& sprite,
                    const DrawnValues& values, Framebuffer& frame);

}  // namespace panel::render
