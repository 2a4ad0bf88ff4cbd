// The software renderer: frame buffers and their rasterizer, the renderer
// that draws what the cameras see, screenshots, and golden pictures.
#pragma once

#include "platform/render/frame_buffer.h"
#include "platform/render/golden.h"
#include "platform/render/renderer.h"
#include "platform/render/frame_output.h"
#include "platform/render/window.h"
#include "platform/render/text_draw.h"
