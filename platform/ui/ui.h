// The engine's user-interface toolkit: graphics, controls, layout, the
// rebuild queues and the event system, on the engine's canvases and rect
// transforms. Host code includes this header only.
#pragma once

#include "platform/ui/button.h"
#include "platform/ui/canvas_scaler.h"
#include "platform/ui/canvas_space.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/event_data.h"
#include "platform/ui/event_handlers.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/graphic_raycaster.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/layout_rebuilder.h"
#include "platform/ui/pointer_input_module.h"
#include "platform/ui/rect_mask_2d.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_behaviour.h"
#include "platform/ui/ui_event.h"
#include "platform/ui/ui_types.h"
