// The host's UI widgets, on the engine's UI toolkit (platform/ui): the
// outlet registry of a screen, buttons with press, release and long-press
// callbacks, the joystick, drag forwarding, the health-bar image, the
// start-up camera fit and the rebuild logger. Global namespace, main thread
// only.
#pragma once

#include "ui/ui_outlet.h"
