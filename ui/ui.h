// The host's UI widgets, on the engine's UI toolkit (platform/ui): the
// outlet registry of a screen, buttons with press, release and long-press
// callbacks, the joystick, drag forwarding, the health-bar image, the
// start-up camera fit, the rebuild logger, the recycled vertical list, tab
// bars and the pointer-event listener. Global namespace, main thread only.
#pragma once

#include "ui/drag_event.h"
#include "ui/m_blood_image.h"
#include "ui/m_button.h"
#include "ui/u_button_pointer.h"
#include "ui/u_joystick_axis.h"
#include "ui/ui_event_listener.h"
#include "ui/ui_outlet.h"
#include "ui/ui_rebuild_logger.h"
#include "ui/ui_size_ext.h"
#include "ui/ui_tab_bar.h"
#include "ui/vertical_scroll_rect.h"
