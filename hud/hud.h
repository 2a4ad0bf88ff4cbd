// Floating HUD text: numbers that rise, scale and fade along curve sets,
// inside the user interface (UIHudLabel) or in the world (UIHudText).
#pragma once

#include "hud/hud_curve.h"
#include "hud/ui_hud_label.h"
#include "hud/ui_hud_text.h"
