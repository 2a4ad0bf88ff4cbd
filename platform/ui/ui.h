// The engine's user-interface toolkit: graphics, controls, layout, the
// rebuild queues and the event system, on the engine's canvases and rect
// transforms. Host code includes this header only.
#pragma once

#include "platform/ui/canvas_scaler.h"
#include "platform/ui/canvas_space.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/layout_rebuilder.h"
#include "platform/ui/rect_mask_2d.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_behaviour.h"
#include "platform/ui/ui_types.h"
