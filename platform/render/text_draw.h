// Drawing a run of text: glyphs from the font's cache, placed along a
// baseline with the font's advances and kerning.
#pragma once

#include <string_view>

#include "platform/engine/color.h"
#include "platform/engine/font.h"
#include "platform/render/frame_buffer.h"

namespace render {

/// Draws UTF-8 `text` at `pixelSize` with its pen starting at `x` on the
/// baseline `baseline` (screen pixels, y up). Returns the pen's end.
float DrawTextRun(FrameBuffer& target, const PixelRect& clip, const engine::Font& font, float pixelSize,
                  engine::FontStyle style, std::string_view text, float x, float baseline,
                  engine::Color color);

}  // namespace render
